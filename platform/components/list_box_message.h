#pragma once
// The list-box messages the target list understands, with the numbers they have always had.
//
//   LB_SETHORIZONTALEXTENT  wParam = the width in pixels over which the list scrolls
//                           horizontally; a list narrower than that gets a horizontal scroll bar.
//   LB_GETHORIZONTALEXTENT  returns that width.

#include <cstdint>

namespace tavik::components {

inline constexpr std::uint32_t LB_GETHORIZONTALEXTENT = 0x0193;
inline constexpr std::uint32_t LB_SETHORIZONTALEXTENT = 0x0194;

} // namespace tavik::components
