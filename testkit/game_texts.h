// What the game says, word for word, as the tests expect to see it. Kept
// apart from the game's own copies so that a changed word fails a test.
#pragma once

#include <string_view>

namespace fichas::testing {

inline constexpr std::string_view LOAD_QUESTION = "Quieres cargar una partida [S/N]? ";
inline constexpr std::string_view FILE_PROMPT = "Nombre del archivo con la partida: ";
inline constexpr std::string_view KEY_HINT = "Usa las teclas de flecha o Esc...";
inline constexpr std::string_view QUIT_QUESTION = "Seguro que quieres salir [S/N]? ";
inline constexpr std::string_view WIN_MESSAGE = "Enhorabuena! Has ganado!";
inline constexpr std::string_view NO_MOVES_MESSAGE = "Lo siento! No quedan movimientos!";
inline constexpr std::string_view QUIT_MESSAGE = "Has abandonado la partida... Hasta otra!";
inline constexpr std::string_view EXIT_PROMPT = "Pulsa Intro para salir...";

}  // namespace fichas::testing
