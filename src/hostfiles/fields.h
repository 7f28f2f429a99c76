// Fixed-width text fields of the host's records: written as the text, one
// NUL and blanks up to the width (no NUL when the text fills the field), read
// up to the first NUL. Little-endian number helpers.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vx {

template <size_t N>
using TextField = std::array<char, N>;

// The bytes before the first NUL (all N when there is none).
template <size_t N>
std::string FieldText(const TextField<N>& f) {
  size_t n = 0;
  while (n < N && f[n] != '\0') ++n;
  return std::string(f.data(), n);
}

// The bytes up to and including the first NUL (all N when there is none):
// what the screens show of a field "up to its NUL".
template <size_t N>
std::string FieldThroughNul(const TextField<N>& f) {
  size_t n = 0;
  while (n < N && f[n] != '\0') ++n;
  return std::string(f.data(), n < N ? n + 1 : N);
}

template <size_t N>
bool FieldHasNul(const TextField<N>& f) {
  return std::memchr(f.data(), 0, N) != nullptr;
}

// Text, one NUL, blanks to the width; a text as long as the field or longer
// is cut to the width and keeps no NUL.
template <size_t N>
void SetField(TextField<N>& f, std::string_view text) {
  f.fill(' ');
  size_t n = text.size() < N ? text.size() : N;
  for (size_t i = 0; i < n; ++i) f[i] = text[i];
  if (n < N) f[n] = '\0';
}

// The topic variant of header entry: the text padded with NUL bytes to
// N - 1 characters, the last byte a blank.
template <size_t N>
void SetFieldNulPadded(TextField<N>& f, std::string_view text) {
  f.fill('\0');
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (size_t i = 0; i < n; ++i) f[i] = text[i];
  f[N - 1] = ' ';
}

template <size_t N>
std::string FieldBytes(const TextField<N>& f) { return std::string(f.data(), N); }

}  // namespace vx
