#include "keyword_indenter.h"

#include <array>
#include <string_view>

#include "code_line.h"
#include "indentation.h"
#include "unit_ranges.h"

namespace kovrel {

using namespace std::string_view_literals;

namespace {

// The keywords that lower the level before their line and those that raise
// it after; "elseif" and "else" do both. Compared with the first word
// without regard to letter case.
constexpr TextView BlockClosers[] = {u"endinterface", u"endfunction", u"endlibrary", u"endglobals",
                                     u"endstruct",    u"endmethod",   u"endmodule",  u"endscope",
                                     u"endloop",      u"elseif",      u"endif",      u"else"};
constexpr TextView BlockOpeners[] = {u"interface", u"function", u"globals", u"library",
                                     u"struct",    u"method",   u"elseif",  u"module",
                                     u"scope",     u"else",     u"loop",    u"if"};
// Removed wherever they stand, inside longer words too.
constexpr const char16_t* kModifierWords[] = {u"private", u"static", u"constant", u"public"};
constexpr TextView kUpperModifierWords[] = {u"PRIVATE", u"STATIC", u"CONSTANT", u"PUBLIC"};

// Whether line holds a modifier word, compared as ReplaceText ignoring case
// compares; one scan for the four words.
bool HoldsModifierWord(TextView line) {
  // ASCII units that begin none of the words are passed at a glance.
  static constexpr auto kFirsts = [] {
    std::array<bool, 128> firsts{};
    for (char c : std::string_view("PSCpsc")) firsts[static_cast<unsigned char>(c)] = true;
    return firsts;
  }();
  for (size_t i = 0; i < line.size(); ++i) {
    const char16_t unit = line[i];
    if (unit < 0x80 && !kFirsts[unit]) continue;
    const char16_t upper = unit < 0x80 ? (unit & 0xDF) : UpperNonAscii(unit);
    if (upper == u'P') {
      if (MatchesIgnoreCase(line, i, u"PRIVATE"sv) || MatchesIgnoreCase(line, i, u"PUBLIC"sv))
        return true;
    } else if (upper == u'S') {
      if (MatchesIgnoreCase(line, i, u"STATIC"sv)) return true;
    } else if (upper == u'C') {
      if (MatchesIgnoreCase(line, i, u"CONSTANT"sv)) return true;
    }
  }
  return false;
}

bool AsciiEqualsIgnoreCase(TextView text, TextView lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i] >= u'A' && text[i] <= u'Z' ? text[i] + 32 : text[i];
    if (unit != lower[i]) return false;
  }
  return true;
}

bool AsciiContainsIgnoreCase(TextView text, TextView lower) {
  if (lower.size() > text.size()) return false;
  const char16_t first = lower[0];
  const auto upperFirst =
      static_cast<char16_t>(first >= u'a' && first <= u'z' ? first - 32 : first);
  // Every function line is searched: eight units are passed over at once.
  const UnitRange firsts[] = {{first, first}, {upperFirst, upperFirst}};
  const size_t limit = text.size() - lower.size() + 1;
  for (size_t i = 0; (i = FindInRanges(text, i, limit, firsts)) < limit; ++i) {
    if (AsciiEqualsIgnoreCase(text.substr(i, lower.size()), lower)) return true;
  }
  return false;
}

// What the entries of a keyword table have: the sizes of those that begin
// with each upper-cased first unit, so that most words are known to be none
// of them without a search ("local" is as long as "scope" and begins as
// "loop" does, but no entry has both).
class KeywordFilter {
 public:
  template <size_t N>
  constexpr explicit KeywordFilter(const TextView (&table)[N]) {
    // All entries are lower-case ASCII.
    for (TextView entry : table) sizes_[entry[0] - 32] |= std::uint64_t{1} << entry.size();
  }
  bool MayHold(TextView word) const {
    if (word.empty() || word.size() >= 64) return false;
    const char16_t first = UpperUnit(word[0]);
    return first < 128 && ((sizes_[first] >> word.size()) & 1) != 0;
  }

 private:
  std::uint64_t sizes_[128] = {};
};

constexpr KeywordFilter kClosers(BlockClosers);
constexpr KeywordFilter kOpeners(BlockOpeners);

// The table's entry that word is, letter case aside; empty when none. The
// filter turns most words away before the call.
template <size_t N>
TextView EntryOf(const TextView (&table)[N], TextView word) {
  // Most entries differ in size or first letter: only the others are
  // compared whole.
  const char16_t first = UpperUnit(word[0]);
  for (TextView entry : table) {
    if (entry.size() == word.size() && UpperUnit(entry[0]) == first &&
        EqualsIgnoreCase(entry, word))
      return entry;
  }
  return {};
}

// What a code line does to the level is decided on its lower-cased text
// without the modifier words: its first word (up to the first space) and
// whether it declares a function or method interface. Without modifier words
// the line itself serves, compared without regard to ASCII case; only lines
// with them are copied.
class LineKeywords {
 public:
  explicit LineKeywords(TextView line) {
    // Removing a modifier word puts a space in its place, so one after the
    // first word leaves that word as it is; only the interface check, asked
    // for openers alone, then looks at the whole line.
    const TextView trimmed = TrimView(line);
    size_t space = trimmed.find(u' ');
    if (HoldsModifierWord(trimmed.substr(0, space))) {
      Lower(line);
      space = stripped_.find(u' ');
    } else {
      stripped_ = trimmed;
      whole_ = line;
    }
    first_ = space == TextView::npos ? TextView() : TrimView(stripped_.substr(0, space));
    if (first_.empty()) first_ = stripped_;
  }

  // The table's entry the first word is, compared as the keyword tables
  // compare; empty when none.
  template <size_t N>
  TextView FirstIn(const KeywordFilter& filter, const TextView (&table)[N]) const {
    return filter.MayHold(first_) ? EntryOf(table, first_) : TextView();
  }
  bool FirstIs(TextView lower) const { return AsciiEqualsIgnoreCase(first_, lower); }
  bool DeclaresInterface() {
    // Removing a modifier word leaves a space: it cannot make "interface".
    if (!AsciiContainsIgnoreCase(whole_.empty() ? stripped_ : whole_, u"interface"sv)) return false;
    if (!whole_.empty() && HoldsModifierWord(whole_)) Lower(whole_);
    return AsciiContainsIgnoreCase(stripped_, u"function interface"sv) ||
           AsciiContainsIgnoreCase(stripped_, u"method interface"sv);
  }

 private:
  void Lower(TextView line) {
    whole_ = TextView();
    lowered_ = AsciiLower(line);
    for (size_t k = 0; k < std::size(kModifierWords); ++k) {
      // A line seldom holds more than one of them: no copy for the others.
      if (FindIgnoreCase(lowered_, kUpperModifierWords[k]) == TextView::npos) continue;
      lowered_ = ReplaceText(lowered_, kModifierWords[k], u" ", true, true);
    }
    stripped_ = TrimView(lowered_);
  }

  Text lowered_;
  TextView whole_;  // the line, while its modifier words are not yet removed
  TextView stripped_;
  TextView first_;
};

}  // namespace

TextView KeywordIndenter::Process(TextView line) {
  const TextView t = CodeLineOf(line, open_);
  lineLevel_ = kUnleveled;
  if (t.empty()) return line;

  const TextView normalised = normaliser_.ProcessLineGeneral(t);
  LineKeywords keywords(normalised);
  if (!keywords.FirstIn(kClosers, BlockClosers).empty()) --level_;
  lineLevel_ = level_;
  const TextView result = Indented(unit_, level_, normalised, line, indented_);
  TrackBlocks(t);
  if (!inInterface_ && !keywords.FirstIn(kOpeners, BlockOpeners).empty() &&
      !keywords.DeclaresInterface())
    ++level_;
  if (keywords.FirstIs(u"interface"sv)) inInterface_ = true;
  if (keywords.FirstIs(u"endinterface"sv)) inInterface_ = false;
  return result;
}

namespace {

bool IsWordUnit(char16_t c) {
  // Every line's first words are read unit by unit.
  static constexpr auto kWordUnits = [] {
    std::array<bool, 128> word{};
    for (char16_t u = 0; u < 128; ++u)
      word[u] = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                u == u'_';
    return word;
  }();
  return c < 128 && kWordUnits[c];
}

// What a word at the start of a line does to the blocks.
enum class Role : std::uint8_t { None, Prefix, Static, Opener, Closer, Both, LibraryOnce };

struct RoleWord {
  TextView word;  // lower case
  Role role;
};

// The role of a word, letter case aside. Every line asks, so the words
// are looked up by length first.
RoleWord RoleOf(TextView word) {
  auto pick = [&](std::initializer_list<RoleWord> candidates) {
    for (const RoleWord& candidate : candidates) {
      if ((word[0] | 0x20) == candidate.word[0] && AsciiEqualsIgnoreCase(word, candidate.word))
        return candidate;
    }
    return RoleWord{{}, Role::None};
  };
  switch (word.size()) {
    case 2:
      return pick({{u"if", Role::Opener}});
    case 4:
      return pick({{u"loop", Role::Opener}, {u"else", Role::Both}, {u"stub", Role::Prefix}});
    case 5:
      return pick({{u"endif", Role::Closer}, {u"scope", Role::Opener}, {u"debug", Role::Prefix}});
    case 6:
      return pick({{u"method", Role::Opener},
                   {u"struct", Role::Opener},
                   {u"module", Role::Opener},
                   {u"elseif", Role::Both},
                   {u"public", Role::Prefix},
                   {u"static", Role::Static}});
    case 7:
      return pick({{u"globals", Role::Opener},
                   {u"library", Role::Opener},
                   {u"endloop", Role::Closer},
                   {u"private", Role::Prefix}});
    case 8:
      return pick(
          {{u"function", Role::Opener}, {u"endscope", Role::Closer}, {u"constant", Role::Prefix}});
    case 9:
      return pick({{u"interface", Role::Opener},
                   {u"endmethod", Role::Closer},
                   {u"endstruct", Role::Closer},
                   {u"endmodule", Role::Closer}});
    case 10:
      return pick({{u"endglobals", Role::Closer}, {u"endlibrary", Role::Closer}});
    case 11:
      return pick({{u"endfunction", Role::Closer}});
    case 12:
      return pick({{u"endinterface", Role::Closer}, {u"library_once", Role::LibraryOnce}});
    default:
      return {{}, Role::None};
  }
}

}  // namespace

// The findings follow the blocks as the compiler reads them, which the
// levels do not always do: there a word runs to the first space (a tab, a
// parenthesis or a comment right after "if" or "endif" do not end it), and
// only four modifier words are known. A warning must be true of the code.
void KeywordIndenter::TrackBlocks(TextView line) {
  size_t i = 0;
  auto nextWord = [&] {
    while (i < line.size() && IsBlankUnit(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && IsWordUnit(line[i])) ++i;
    return line.substr(start, i - start);
  };
  bool isStatic = false;
  RoleWord first = RoleOf(nextWord());
  while (first.role == Role::Prefix || first.role == Role::Static) {
    isStatic = isStatic || first.role == Role::Static;
    first = RoleOf(nextWord());
  }
  if (first.role == Role::None) return;
  if (first.role == Role::Closer || first.role == Role::Both) blocks_.Close(first.word);
  if (inInterface_ || first.role == Role::Closer) return;
  if (first.role == Role::LibraryOnce) {
    blocks_.Open(u"library");
    return;
  }
  // "function interface" and "method interface" declare a type, no block.
  if (first.word != u"interface"sv && AsciiEqualsIgnoreCase(nextWord(), u"interface"sv)) return;
  blocks_.Open(isStatic && first.word == u"if"sv ? u"static if"sv : first.word);
}

}  // namespace kovrel
