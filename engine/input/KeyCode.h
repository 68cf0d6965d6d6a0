// Numeric key codes as the game uses them: letters and digits by their ASCII
// code (lower case), named keys as below, controller buttons from 330.
#pragma once

namespace engine::KeyCode {
// Stands for no key: SdlInput's mapping functions return 0 for what they don't know, and Input
// refuses it.
inline constexpr int None = 0;
inline constexpr int Backspace = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Pause = 19;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Alpha0 = 48;  // .. Alpha9 = 57
inline constexpr int A = 97;       // .. Z = 122
inline constexpr int D = 100;
inline constexpr int S = 115;
inline constexpr int W = 119;
inline constexpr int Delete = 127;
inline constexpr int KeypadEnter = 271;
// The d-pad and the left stick hold these same four arrow codes.
inline constexpr int UpArrow = 273;
inline constexpr int DownArrow = 274;
inline constexpr int RightArrow = 275;
inline constexpr int LeftArrow = 276;
inline constexpr int Insert = 277;
inline constexpr int Home = 278;
inline constexpr int End = 279;
inline constexpr int PageUp = 280;
inline constexpr int PageDown = 281;
// The function keys are consecutive, so SdlInput can add an offset: F12 is 282 + 11 = 293.
inline constexpr int F1 = 282;  // .. F15 = 296
inline constexpr int F11 = 292;
inline constexpr int F12 = 293;
inline constexpr int RightShift = 303;
inline constexpr int LeftShift = 304;
inline constexpr int RightControl = 305;
inline constexpr int LeftControl = 306;
inline constexpr int RightAlt = 307;
inline constexpr int LeftAlt = 308;
inline constexpr int Menu = 319;
// Button n is Mouse0 + n, so left, right and middle must stay consecutive.
inline constexpr int Mouse0 = 323;
inline constexpr int Mouse1 = 324;
inline constexpr int Mouse2 = 325;
inline constexpr int JoystickButton0 = 330;  // .. JoystickButton19 = 349
inline constexpr int JoystickButton1 = 331;
inline constexpr int JoystickButton2 = 332;
inline constexpr int JoystickButton3 = 333;
inline constexpr int JoystickButton7 = 337;
// An exclusive bound: Input sizes its bitsets by it and accepts codes up to 511, so a new code
// must stay below it.
inline constexpr int MaxKeyCode = 512;
}  // namespace engine::KeyCode
