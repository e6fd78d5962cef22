#include "house_spacing.h"

#include <initializer_list>
#include <string_view>

#include "lexer.h"

namespace kovrel {

using namespace std::string_view_literals;

namespace {

// The units of names and numbers, as the check reads them.
bool IsWordUnit(char16_t c) {
  return c >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' || c == u'$';
}

// The operators of two units, those of the neighbouring dialects included.
bool IsTwoUnitOperator(char16_t a, char16_t b) {
  if (b == u'=')
    return a == u'=' || a == u'!' || a == u'<' || a == u'>' || a == u'+' || a == u'-' ||
           a == u'*' || a == u'/' || a == u'~';
  return (a == u'-' && b == u'>') || (a == u'+' && b == u'+') || (a == u'?' && b == u'>');
}

bool Joins(char16_t a, char16_t b) {
  return (IsWordUnit(a) && IsWordUnit(b)) || IsTwoUnitOperator(a, b);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsWord(TextView word, std::initializer_list<std::u16string_view> words) {
  for (const std::u16string_view candidate : words) {
    if (word.size() != candidate.size()) continue;
    bool same = true;
    for (size_t k = 0; k < word.size() && same; ++k) {
      const char16_t unit = word[k] >= u'A' && word[k] <= u'Z' ? word[k] + 32 : word[k];
      same = unit == candidate[k];
    }
    if (same) return true;
  }
  return false;
}

// Words after which a minus begins an operand.
bool LeadsOperand(TextView word) {
  return IsWord(word, {u"return", u"and", u"or", u"not", u"if", u"elseif", u"exitwhen"});
}

// Words a "(" stands one blank from: the statement words, and those that
// lead an operand.
bool KeepsBlankBeforeParenthesis(TextView word) {
  return IsWord(word, {u"if", u"elseif", u"while", u"for", u"return", u"and", u"or", u"not",
                       u"exitwhen", u"then", u"else", u"call", u"set", u"local", u"constant",
                       u"takes", u"returns", u"debug"});
}

}  // namespace

void HouseSpacing::Read(TextView line) {
  tokens_.clear();
  size_t gap = 0;
  const LexState open =
      ScanLine(line, LexState::Code, [&](SegmentKind kind, size_t begin, size_t end) {
        if (kind != SegmentKind::Code) {
          tokens_.push_back(
              {begin, end, gap, true,
               kind == SegmentKind::LineComment || kind == SegmentKind::BlockComment});
          gap = end;
          return;
        }
        for (size_t i = begin; i < end;) {
          if (IsBlank(line[i])) {
            ++i;
            continue;
          }
          size_t next = i + 1;
          if (IsWordUnit(line[i])) {
            while (next < end && IsWordUnit(line[next])) ++next;
          } else if (next < end && IsTwoUnitOperator(line[i], line[next])) {
            ++next;
          }
          tokens_.push_back({i, next, gap, false, false});
          gap = next;
          i = next;
        }
      });
  endsOpen_ = open == LexState::String || open == LexState::Foreign;
}

// A minus that follows an operator, an opening bracket, a comma, a word
// that leads an operand, or nothing.
bool HouseSpacing::IsUnaryMinus(TextView line, size_t k) const {
  const Token& token = tokens_[k];
  if (token.literal || token.end - token.begin != 1 || line[token.begin] != u'-') return false;
  if (k == 0) return true;
  const Token& before = tokens_[k - 1];
  if (before.literal) return false;
  const TextView text = line.substr(before.begin, before.end - before.begin);
  if (IsWordUnit(text[0])) return LeadsOperand(text);
  return text != u")"sv && text != u"]"sv;
}

TextView HouseSpacing::Apply(TextView line) {
  Read(line);
  if (tokens_.empty()) return line;
  char16_t* out = out_.Room(line.size() + tokens_.size() + 1);
  size_t size = 0;
  bool joined = false;  // a blank taken away between units that read as one token
  for (size_t k = 0; k < tokens_.size(); ++k) {
    const Token& token = tokens_[k];
    const TextView gap = line.substr(token.gap, token.begin - token.gap);
    const TextView text = line.substr(token.begin, token.end - token.begin);
    TextView put = gap;
    if (k > 0) {
      const Token& before = tokens_[k - 1];
      const TextView previous = line.substr(before.begin, before.end - before.begin);
      // Comments keep their distance; a bracket or comma in code rules the
      // blank beside it, whatever stands on its other side.
      const bool tidy = tidy_ && !token.comment && !before.comment;
      const bool isCode = !token.literal;
      const bool wasCode = !before.literal;
      if (tidy && isCode && text == u","sv) {
        put = {};
      } else if (tidy && wasCode && previous == u"("sv) {
        put = brackets_ && text != u")"sv ? u" "sv : TextView();
      } else if (tidy && isCode && text == u")"sv) {
        put = brackets_ && previous != u"("sv ? u" "sv : TextView();
      } else if (tidy && ((wasCode && previous == u"["sv) || (isCode && text == u"]"sv))) {
        put = {};
      } else if (unaryMinus_ && isCode && IsUnaryMinus(line, k - 1)) {
        put = {};
      } else if (tidy && isCode && wasCode && text == u"("sv && IsWordUnit(previous.back())) {
        put = KeepsBlankBeforeParenthesis(previous) ? u" "sv : TextView();
      }
      if (put.empty() && !gap.empty() && Joins(line[before.end - 1], text[0])) joined = true;
    }
    for (const char16_t unit : put) out[size++] = unit;
    for (const char16_t unit : text) out[size++] = unit;
  }
  if (joined) return line;
  // The blanks after the last token: a string's or foreign text's own, or
  // none.
  if (endsOpen_ || !tidy_) {
    for (size_t at = tokens_.back().end; at < line.size(); ++at) out[size++] = line[at];
  }
  return TextView(out, size);
}

}  // namespace kovrel
