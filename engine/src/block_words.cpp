/*
 * Works out from the text of one line which block it closes or opens, and whether it is a
 * preprocessor directive or a Zinc marker. A block line is cut into words, and each is looked up
 * for its role until one is not a modifier; that word's role then fills the result. Directives
 * take a path of their own and match in either letter case, while block words and Zinc markers
 * must match exactly. Nothing is kept between calls, so the caller tracks whether a line stands
 * inside an interface or a region that is not JASS.
 */
#include "block_words.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace kovrel {

using namespace std::string_view_literals;

namespace {

bool IsWordUnit(char16_t c) {
  // Every code line's first words are read unit by unit.
  static constexpr auto kWordUnits = [] {
    std::array<bool, 128> word{};
    for (char16_t u = 0; u < 128; ++u)
      word[u] = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                u == u'_';
    return word;
  }();
  // The bound is tested before the table is indexed, so a unit from 128 up ends a word instead of
  // reading past the array.
  return c < 128 && kWordUnits[c];
}

// Folds text alone: lower must already be in lower case, or it can never match.
bool AsciiEqualsIgnoreCase(TextView text, TextView lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i] >= u'A' && text[i] <= u'Z' ? text[i] + 32 : text[i];
    if (unit != lower[i]) return false;
  }
  return true;
}

// What a word at the start of a line does to the blocks.
enum class Role : std::uint8_t { None, Modifier, Static, Opener, Closer, Both, LibraryOnce };

// The word views a literal in RoleOf, not the line, so the result of ReadBlockWords does not
// depend on the line's buffer.
struct RoleWord {
  TextView word;  // lower case
  Role role;
};

// The role of a word. JASS's words are lower case and the compiler reads
// them so: "Interface" or "Struct" is a name (a type, a library). Every code
// line asks, so the words are looked up by length first.
RoleWord RoleOf(TextView word) {
  auto pick = [&](std::initializer_list<RoleWord> candidates) {
    for (const RoleWord& candidate : candidates) {
      if (word == candidate.word) return candidate;
    }
    return RoleWord{{}, Role::None};
  };
  // A word must be listed under its exact length, or it is never compared. The empty word falls to
  // the default.
  switch (word.size()) {
    case 2:
      return pick({{u"if", Role::Opener}});
    case 4:
      return pick({{u"loop", Role::Opener}, {u"else", Role::Both}, {u"stub", Role::Modifier}});
    case 5:
      return pick({{u"endif", Role::Closer}, {u"scope", Role::Opener}, {u"debug", Role::Modifier}});
    case 6:
      return pick({{u"method", Role::Opener},
                   {u"struct", Role::Opener},
                   {u"module", Role::Opener},
                   {u"elseif", Role::Both},
                   {u"public", Role::Modifier},
                   {u"static", Role::Static}});
    case 7:
      return pick({{u"globals", Role::Opener},
                   {u"library", Role::Opener},
                   {u"endloop", Role::Closer},
                   {u"private", Role::Modifier}});
    case 8:
      return pick({{u"function", Role::Opener},
                   {u"endscope", Role::Closer},
                   {u"constant", Role::Modifier}});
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

// Lower-case ASCII letters and "_" of a directive's word.
bool IsDirectiveUnit(char16_t c) {
  const char16_t lower = c >= u'A' && c <= u'Z' ? c + 32 : c;
  return (lower >= u'a' && lower <= u'z') || c == u'_';
}

}  // namespace

BlockWords ReadBlockWords(TextView line, bool inInterface) {
  size_t i = 0;
  // Each call goes on where the last one stopped; at a symbol or the line's end it returns an
  // empty word.
  auto nextWord = [&] {
    while (i < line.size() && IsBlankUnit(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && IsWordUnit(line[i])) ++i;
    return line.substr(start, i - start);
  };
  bool isStatic = false;
  RoleWord first = RoleOf(nextWord());
  // An empty word has no role, so a line of modifiers alone ends the loop too.
  while (first.role == Role::Modifier || first.role == Role::Static) {
    isStatic = isStatic || first.role == Role::Static;
    first = RoleOf(nextWord());
  }
  BlockWords words;
  if (first.role == Role::None) return words;
  // "else" and "elseif" fill closes here and opens further down.
  if (first.role == Role::Closer || first.role == Role::Both) words.closes = first.word;
  // Closers are recorded before this return, so "endinterface" is still seen inside an interface.
  if (inInterface || first.role == Role::Closer) return words;
  // The tracker's table of pairs has no "library_once"; passed on as it is, it would open nothing
  // and leave "endlibrary" unmatched.
  if (first.role == Role::LibraryOnce) {
    words.opens = u"library";
    return words;
  }
  // "function interface" and "method interface" declare a type, no block.
  if (first.word != u"interface"sv && nextWord() == u"interface"sv)
    return words;
  // "private static if" gives "static if", but "static method" gives plain "method".
  words.opens = isStatic && first.word == u"if"sv ? u"static if"sv : first.word;
  return words;
}

Directive DirectiveOf(TextView line) {
  size_t i = 0;
  while (i < line.size() && IsBlankUnit(line[i])) ++i;
  // i never exceeds the size, so the subtraction cannot wrap, and the length test guards the three
  // reads after it.
  if (line.size() - i < 3 || line[i] != u'/' || line[i + 1] != u'/' || line[i + 2] != u'!')
    return Directive::None;
  i += 3;
  while (i < line.size() && IsBlankUnit(line[i])) ++i;
  // The word runs to anything but a letter or "_" ("//! endtextmacro//===").
  size_t end = i;
  while (end < line.size() && IsDirectiveUnit(line[end])) ++end;
  const TextView word = line.substr(i, end - i);
  struct Entry {
    TextView word;
    Directive directive;
  };
  static constexpr Entry kDirectives[] = {
      {u"textmacro", Directive::TextMacro},
      {u"textmacro_once", Directive::TextMacro},
      {u"endtextmacro", Directive::EndTextMacro},
      {u"runtextmacro", Directive::RunTextMacro},
      {u"novjass", Directive::NoVJass},
      {u"endnovjass", Directive::EndNoVJass},
      {u"externalblock", Directive::ExternalBlock},
      {u"endexternalblock", Directive::EndExternalBlock},
  };
  for (const Entry& entry : kDirectives) {
    if (AsciiEqualsIgnoreCase(word, entry.word)) return entry.directive;
  }
  return Directive::None;
}

Directive EndOfRegion(Directive region) {
  // Expects NoVJass or ExternalBlock; any other value would also give EndExternalBlock.
  return region == Directive::NoVJass ? Directive::EndNoVJass : Directive::EndExternalBlock;
}

// Only the outer blanks are trimmed: a second space before "zinc" or a capital letter makes it no
// marker.
bool IsZincMarker(TextView line) { return TrimView(line) == u"//! zinc"sv; }
bool IsEndZincMarker(TextView line) { return TrimView(line) == u"//! endzinc"sv; }

}  // namespace kovrel
