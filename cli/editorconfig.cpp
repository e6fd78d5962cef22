#include "editorconfig.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace kovrel::cli {

namespace {

// UTF-8 as characters, so that "?" takes one whatever its length; a byte
// that begins no character stands for itself, apart from every character.
std::u32string CharactersOf(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                        : (lead >> 3) == 0x1E  ? 4
                                                               : 0;
    bool whole = length > 0 && i + length <= text.size();
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!whole) {
      out.push_back(0x110000 + lead);
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// "{low..high}": the two numbers, or nothing.
std::optional<std::pair<long long, long long>> RangeOf(const std::u32string& inside) {
  const size_t dots = inside.find(U"..");
  if (dots == std::u32string::npos) return std::nullopt;
  auto number = [](std::u32string_view text) -> std::optional<long long> {
    bool negative = false;
    if (!text.empty() && (text[0] == U'+' || text[0] == U'-')) {
      negative = text[0] == U'-';
      text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 15 || !std::all_of(text.begin(), text.end(), IsDigit))
      return std::nullopt;
    long long value = 0;
    for (const char32_t c : text) value = value * 10 + (c - U'0');
    return negative ? -value : value;
  };
  const auto low = number(std::u32string_view(inside).substr(0, dots));
  const auto high = number(std::u32string_view(inside).substr(dots + 2));
  if (!low || !high) return std::nullopt;
  return std::pair(*low, *high);
}

}  // namespace

SectionGlob::SectionGlob(std::string_view name) {
  // Paths are matched with a "/" before them: a name without "/" may stand
  // after any folder, one with "/" stands at the settings file's folder.
  std::string pattern;
  if (name.find('/') == std::string_view::npos) {
    pattern = "/**/";
  } else if (!name.starts_with('/')) {
    pattern = "/";
  }
  pattern += name;
  Compile(CharactersOf(pattern));
}

void SectionGlob::Compile(const std::u32string& p) {
  // Braces are alternatives only where every "{" has its "}".
  size_t opened = 0;
  size_t closed = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == U'\\') {
      ++i;
    } else if (p[i] == U'{') {
      ++opened;
    } else if (p[i] == U'}') {
      ++closed;
    }
  }
  const bool paired = opened == closed;
  auto add = [&](Step step) {
    steps_.push_back(std::move(step));
    return steps_.size() - 1;
  };
  auto literal = [&](char32_t c) { add({.op = Op::Char, .c = c}); };
  // "*" and "**": any run of what one step takes.
  auto run = [&](Op each) {
    const size_t fork = add({.op = Op::Fork});
    add({.op = each});
    add({.op = Op::Jump, .next = {fork}});
    steps_[fork].next = {fork + 1, steps_.size()};
  };
  struct Group {
    size_t fork;
    std::vector<size_t> jumps;  // to the group's end, one an alternative
  };
  std::vector<Group> groups;
  std::vector<size_t> literalCloses;  // a "}" that closes "{" with no "," in it
  for (size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    switch (c) {
      case U'\\':
        literal(i + 1 < p.size() ? p[++i] : U'\\');
        break;
      case U'?':
        add({.op = Op::AnyButSlash});
        break;
      case U'*':
        if (i + 1 < p.size() && p[i + 1] == U'*') {
          ++i;
          run(Op::Any);
        } else {
          run(Op::AnyButSlash);
        }
        break;
      case U'/':
        literal(U'/');
        // "/**/" is "/" or "/…/".
        if (p.compare(i, 4, U"/**/") == 0) {
          const size_t fork = add({.op = Op::Fork});
          run(Op::Any);
          literal(U'/');
          steps_[fork].next = {fork + 1, steps_.size()};
          i += 3;
        }
        break;
      case U'[': {
        size_t end = i + 1;
        bool slash = false;
        for (; end < p.size() && p[end] != U']'; ++end) {
          if (p[end] == U'\\') {
            ++end;
          } else if (p[end] == U'/') {
            slash = true;
          }
        }
        if (end >= p.size()) {
          literal(U'[');
          break;
        }
        // With a "/" in it, the brackets and what they hold stand for
        // themselves.
        if (slash) {
          for (size_t k = i; k <= end; ++k) literal(p[k]);
          i = end;
          break;
        }
        Step step{.op = Op::Class};
        size_t k = i + 1;
        if (k < end && (p[k] == U'!' || p[k] == U'^')) {
          step.negated = true;
          ++k;
        }
        while (k < end) {
          char32_t first = p[k] == U'\\' && k + 1 < end ? p[++k] : p[k];
          ++k;
          char32_t last = first;
          if (k + 1 < end && p[k] == U'-') {
            last = p[k + 1] == U'\\' && k + 2 < end ? p[k + 2] : p[k + 1];
            k += p[k + 1] == U'\\' && k + 2 < end ? 3 : 2;
          }
          step.ranges.emplace_back(first, last);
        }
        add(std::move(step));
        i = end;
        break;
      }
      case U'{': {
        if (!paired) {
          literal(U'{');
          break;
        }
        // Up to the first "}": no "," makes "{" and that "}" literal, or a
        // range of numbers.
        size_t end = i + 1;
        bool comma = false;
        for (; end < p.size() && p[end] != U'}'; ++end) {
          if (p[end] == U'\\') {
            ++end;
          } else if (p[end] == U',') {
            comma = true;
            break;
          }
        }
        if (!comma && end < p.size()) {
          if (const auto range = RangeOf(p.substr(i + 1, end - i - 1))) {
            add({.op = Op::Number, .low = range->first, .high = range->second});
            i = end;
          } else {
            literal(U'{');
            literalCloses.push_back(end);
          }
          break;
        }
        groups.push_back({add({.op = Op::Fork}), {}});
        steps_[groups.back().fork].next.push_back(steps_.size());
        break;
      }
      case U',':
        if (groups.empty()) {
          literal(U',');
          break;
        }
        groups.back().jumps.push_back(add({.op = Op::Jump}));
        steps_[groups.back().fork].next.push_back(steps_.size());
        break;
      case U'}':
        if (std::find(literalCloses.begin(), literalCloses.end(), i) != literalCloses.end() ||
            !paired) {
          literal(U'}');
          break;
        }
        if (groups.empty()) {
          usable_ = false;
          return;
        }
        for (const size_t jump : groups.back().jumps) steps_[jump].next = {steps_.size()};
        groups.pop_back();
        break;
      default:
        literal(c);
    }
  }
  if (!groups.empty()) usable_ = false;
  add({.op = Op::Match});
}

bool SectionGlob::Matches(std::string_view below) const {
  if (!usable_) return false;
  std::u32string path(1, U'/');
  path += CharactersOf(below);
  const size_t width = path.size() + 1;
  // Each step at each place is taken once: the work is bounded by their
  // product, however the glob's runs could split the path.
  std::vector<bool> seen(steps_.size() * width, false);
  std::vector<std::pair<size_t, size_t>> pending{{0, 0}};
  while (!pending.empty()) {
    const auto [at, place] = pending.back();
    pending.pop_back();
    if (seen[at * width + place]) continue;
    seen[at * width + place] = true;
    const Step& step = steps_[at];
    const bool more = place < path.size();
    switch (step.op) {
      case Op::Match:
        if (!more) return true;
        break;
      case Op::Char:
        if (more && path[place] == step.c) pending.emplace_back(at + 1, place + 1);
        break;
      case Op::AnyButSlash:
        if (more && path[place] != U'/') pending.emplace_back(at + 1, place + 1);
        break;
      case Op::Any:
        if (more) pending.emplace_back(at + 1, place + 1);
        break;
      case Op::Class:
        if (more && path[place] != U'/') {
          const char32_t c = path[place];
          const bool in = std::any_of(step.ranges.begin(), step.ranges.end(),
                                      [c](const auto& r) { return c >= r.first && c <= r.second; });
          if (in != step.negated) pending.emplace_back(at + 1, place + 1);
        }
        break;
      case Op::Number: {
        // An integer without leading zeros, a sign allowed, within the range.
        size_t end = place;
        bool negative = false;
        if (end < path.size() && (path[end] == U'+' || path[end] == U'-')) {
          negative = path[end] == U'-';
          ++end;
        }
        const size_t digits = end;
        long long value = 0;
        for (; end < path.size() && IsDigit(path[end]) && end - digits < 15; ++end) {
          if (end > digits && path[digits] == U'0') break;
          value = value * 10 + (path[end] - U'0');
          const long long signedValue = negative ? -value : value;
          if (signedValue >= step.low && signedValue <= step.high)
            pending.emplace_back(at + 1, end + 1);
        }
        break;
      }
      case Op::Fork:
        for (auto it = step.next.rbegin(); it != step.next.rend(); ++it)
          pending.emplace_back(*it, place);
        break;
      case Op::Jump:
        pending.emplace_back(step.next.front(), place);
        break;
    }
  }
  return false;
}

namespace {

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

// Where a comment begins in a line: "#" or ";" after a blank; the end where
// none does.
size_t CommentIn(std::string_view line) {
  for (size_t i = 1; i < line.size(); ++i) {
    if ((line[i] == '#' || line[i] == ';') && Blank(line[i - 1])) return i;
  }
  return line.size();
}

}  // namespace

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

EditorConfigText ReadEditorConfigText(std::string_view text) {
  // As long as EditorConfig takes keys, values and section names.
  constexpr size_t kLongestKey = 50;
  constexpr size_t kLongestValue = 255;
  constexpr size_t kLongestSection = 4096;
  EditorConfigText file;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool preamble = true;
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::string_view content = line.substr(0, CommentIn(line));
    if (line[0] == '[') {
      const size_t close = content.rfind(']');
      if (close == 0 || close == std::string_view::npos) {
        if (file.errorLine == 0) file.errorLine = number;
        continue;
      }
      preamble = false;
      const std::string_view name = content.substr(1, close - 1);
      // A name longer than EditorConfig reads matches nothing.
      file.sections.push_back(
          {number, SectionGlob(name.size() > kLongestSection ? std::string_view("[]") : name), {}});
      continue;
    }
    size_t split = content.find('=');
    if (split == std::string_view::npos) split = content.find(':');
    if (split == std::string_view::npos) {
      if (file.errorLine == 0) file.errorLine = number;
      continue;
    }
    ++file.properties;
    const std::string key = Lower(Trimmed(content.substr(0, split)));
    const std::string_view value = Trimmed(content.substr(split + 1));
    if (key.size() > kLongestKey || value.size() > kLongestValue) continue;
    if (preamble) {
      if (key == "root") file.root = Lower(value) == "true";
      continue;
    }
    file.sections.back().properties.push_back({number, key, std::string(value)});
  }
  return file;
}

}  // namespace kovrel::cli
