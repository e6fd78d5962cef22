#include "script_generator.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kovrel::bench {

namespace {

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Below(std::uint32_t bound) {
    state_ = state_ * 1664525U + 1013904223U;
    return (state_ >> 8) % bound;
  }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::uint32_t state_;
};

const char* const kNames[] = {"u",
                              "caster",
                              "target",
                              "i",
                              "j",
                              "count",
                              "dmg",
                              "x",
                              "y",
                              "angle",
                              "udg_Hero",
                              "udg_Score[i]",
                              "GetTriggerUnit()",
                              "t",
                              "data.value"};
const char* const kTypes[] = {"integer", "real", "unit", "boolean", "string", "timer", "group"};
const char* const kOps[] = {"+", "-", "*", "/", "==", "!=", ">=", "<=", "<", ">"};

std::string Expression(Random& r) {
  std::string e = r.Pick(kNames);
  const int terms = static_cast<int>(r.Below(4));
  for (int k = 0; k < terms; ++k) {
    e += r.Below(3) == 0 ? std::string(" ") + r.Pick(kOps) + " " : r.Pick(kOps);
    e += r.Below(2) == 0 ? std::to_string(r.Below(1000)) : r.Pick(kNames);
  }
  return e;
}

std::string Statement(Random& r) {
  switch (r.Below(9)) {
    case 0:
      return "set " + std::string(r.Pick(kNames)) + "=" + Expression(r);
    case 1:
      return "call SetUnitState(" + Expression(r) + ",UNIT_STATE_LIFE," + Expression(r) + ")";
    case 2:
      return "call DisplayTextToPlayer(Player(0),0,0,\"|cffffcc00Score:|r \"+I2S(" + Expression(r) +
             ")+\" (\"+GetPlayerName(Player(" + std::to_string(r.Below(12)) + "))+\") == done\")";
    case 3:
      return "local " + std::string(r.Pick(kTypes)) + " v" + std::to_string(r.Below(100)) + "=" +
             Expression(r);
    case 4:
      return "// " + Expression(r) + " keeps its spacing here";
    case 5:
      return "call SaveInteger(HT,'A0" + std::to_string(r.Below(90) + 10) + "',-1," +
             Expression(r) + ")";
    case 6:
      return "set s=s+\"don't \\\"quote\\\" me: a+b=c\"";
    case 7:
      return "exitwhen " + Expression(r);
    default:
      return "call DestroyEffect(AddSpecialEffect(\"Abilities\\\\Spells\\\\Human\\\\Fire.mdl\"," +
             Expression(r) + "," + Expression(r) + "))";
  }
}

void Block(Random& r, std::string& out, int depth, const std::string& indent) {
  const int statements = 2 + static_cast<int>(r.Below(4));
  for (int k = 0; k < statements; ++k) {
    const std::uint32_t kind = depth < 6 ? r.Below(6) : 9;
    if (kind == 0) {
      out += indent + "if(" + Expression(r) + ")then\n";
      Block(r, out, depth + 1, indent);
      if (r.Below(2) == 0) {
        out += indent + "elseif " + Expression(r) + " then\n";
        Block(r, out, depth + 1, indent);
      }
      out += indent + "else\n";
      Block(r, out, depth + 1, indent);
      out += indent + "endif\n";
    } else if (kind == 1) {
      out += indent + "loop\n";
      Block(r, out, depth + 1, indent);
      out += indent + "endloop\n";
    } else {
      out += indent + Statement(r) + "\n";
    }
  }
}

void JassSection(Random& r, std::string& out, int n) {
  out += "globals\n";
  for (int k = 0; k < 40; ++k) {
    out += "    " + std::string(r.Pick(kTypes)) + " udg_G" + std::to_string(n) + "_" +
           std::to_string(k) +
           (r.Below(2) == 0 ? "=null\n" : " = " + std::to_string(r.Below(100)) + "\n");
  }
  out += "endglobals\n";
  for (int f = 0; f < 6; ++f) {
    out += "function F" + std::to_string(n) + "_" + std::to_string(f) +
           " takes integer i returns nothing\n";
    Block(r, out, 0, r.Below(2) == 0 ? "" : "\t");
    out += "endfunction\n\n";
  }
}

void VjassSection(Random& r, std::string& out, int n) {
  out += "library L" + std::to_string(n) + " initializer Init requires Base\n";
  out += "/* generated library " + std::to_string(n) + " { with } braces in a comment */\n";
  out += "private struct S" + std::to_string(n) + "\n";
  out += "static integer count=0\n";
  out += "method operator + takes thistype other returns thistype\n";
  out += "return this\nendmethod\n";
  for (int m = 0; m < 3; ++m) {
    out += "static method m" + std::to_string(m) + " takes nothing returns nothing\n";
    Block(r, out, 1, "");
    out += "endmethod\n";
  }
  out += "endstruct\n";
  out += "private function Init takes nothing returns nothing\n";
  Block(r, out, 2, "    ");
  out += "endfunction\nendlibrary\n\n";
}

void ZincSection(Random& r, std::string& out, int n) {
  out += "library Z" + std::to_string(n) + " {\n";
  for (int f = 0; f < 4; ++f) {
    out += "function z" + std::to_string(f) + "(integer i)->integer {\n";
    for (int k = 0; k < 6; ++k) {
      if (r.Below(3) == 0) {
        out += "if(" + Expression(r) + "){" + std::string(r.Pick(kNames)) + "=" + Expression(r) +
               ";} else {i=i-1;}\n";
      } else if (r.Below(2) == 0) {
        out += "while(i>0){i-=1;}\n";
      } else {
        out += "BJDebugMsg(\"value {\"+I2S(" + Expression(r) + ")+\"}\");\n";
      }
    }
    out += "return i;\n\n\n}\n";
  }
  out += "}\n";
}

}  // namespace

std::string MakeScript(size_t bytes, bool withZinc, std::uint32_t seed) {
  Random r(seed);
  std::string out;
  out.reserve(bytes + 4096);
  out += "//===========================================================================\n";
  out += "// Generated benchmark script\n";
  for (int n = 0; out.size() < bytes; ++n) {
    const std::uint32_t kind = r.Below(10);
    if (withZinc && kind == 0) {
      out += "//! zinc\n";
      ZincSection(r, out, n);
      out += "//! endzinc\n";
    } else if (kind < 4) {
      VjassSection(r, out, n);
    } else {
      JassSection(r, out, n);
    }
  }
  return out;
}

std::string MakeShape(const std::string& name, size_t bytes) {
  std::string out;
  out.reserve(bytes + 64);
  if (name == "quotes-line") {
    out += "set s=";
    while (out.size() < bytes) out += "\"a\"+\"\\\"\"+'A00B'+";
    out += "\"\"\n";
  } else if (name == "zinc-braces-line") {
    out += "//! zinc\n";
    while (out.size() < bytes) out += "{a=1;}";
    out += "\n";
  } else if (name == "blank-lines-brace") {
    out += "//! zinc\nx\n";
    out.append(bytes, '\n');
    out += "}\n";
  } else if (name == "long-line") {
    out += "set x=";
    while (out.size() < bytes) out += "a+b*(c-d)/e,";
    out += "0\n";
  } else if (name == "operator-line") {
    // Literals that hold the word which turns the spacing of a line off.
    out += "set s=";
    while (out.size() < bytes) out += "\"operator\"+";
    out += "\"\"\n";
  } else if (name == "diff-lines") {
    // Lines that formatting changes among lines it keeps, most of them
    // alike: long searches for a diff.
    std::uint32_t r = 7;
    while (out.size() < bytes) {
      r = r * 1103515245u + 12345u;
      switch ((r >> 16) % 4) {
        case 0:
          out += "set a=1\n";
          break;
        case 1:
          out += "// x\n";
          break;
        case 2:
          out += "call f()\n";
          break;
        default:
          out += "set b=a+" + std::to_string((r >> 8) % 50) + "\n";
      }
    }
  } else if (name == "cr-lines") {
    // Lines ended by lone CRs with one LF at the very end: each CR must be
    // told apart from comment text, which would run on to that LF.
    while (out.size() < bytes) out += "call f(x)\rset a=1\r";
    out += "\n";
  } else if (name == "nested-blocks") {
    // Blocks nested ten deep, one after another: deeper nesting would make
    // the output itself grow with the square of the input (four spaces per
    // level on every line).
    while (out.size() < bytes) {
      for (int d = 0; d < 10; ++d) out += "if a then\n";
      out += "call f()\n";
      for (int d = 0; d < 10; ++d) out += "endif\n";
    }
  } else {
    throw std::invalid_argument("unknown shape: " + name);
  }
  return out;
}

}  // namespace kovrel::bench
