#pragma once

// The display step for Hindi text. Renderers without script shaping need the
// pre-base vowel sign (ि) moved before its consonant and the reph form of RA
// (र्) moved after its cluster in the stored text. Our text renderer shapes
// every run with HarfBuzz and a Devanagari font (engine/render/text), which
// does that reordering itself, so the step leaves the text as it is: a
// reordered string would be shaped wrongly a second time.

#include <string>

namespace cragway {

class DevanagariDisplay {
 public:
  static std::string Fix(const std::string& text) { return text; }
};

}  // namespace cragway
