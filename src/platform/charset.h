// Text in a character set named by a mail message (a MIME charset such as
// "ISO-8859-1" or "UTF-8") converted to the PC character set with the
// system's iconv (IBM437). A character the PC set lacks, and bytes that are
// no character of the named set, become "?" and are counted.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vx {

class Cp437Converter {
 public:
  Cp437Converter() = default;
  ~Cp437Converter();
  Cp437Converter(const Cp437Converter&) = delete;
  Cp437Converter& operator=(const Cp437Converter&) = delete;

  // Appends bytes, taken in charset (any letter case, quotes and blanks
  // around it ignored), to out as CP437; every "?" put in for a character
  // that could not be converted adds one to unmappable. False, with out
  // unchanged, when the system knows no character set of that name.
  bool Convert(std::string_view charset, std::string_view bytes, std::string& out, int& unmappable);

 private:
  void* Decoder(const std::string& charset);  // iconv from charset to UTF-32LE, or nullptr
  std::map<std::string, void*> decoders_;     // opened once per charset name
  void* encoder_ = nullptr;                   // iconv from UTF-32LE to IBM437
};

}  // namespace vx
