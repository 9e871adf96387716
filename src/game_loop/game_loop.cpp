#include "game_loop.h"

#include <cstdlib>
#include <optional>

#include "display.h"
#include "savegame.h"
#include "text_input.h"

namespace fichas {

namespace {

constexpr std::string_view LOAD_QUESTION = "Quieres cargar una partida [S/N]? ";
constexpr std::string_view QUIT_QUESTION = "Seguro que quieres salir [S/N]? ";
constexpr std::string_view WIN_MESSAGE = "Enhorabuena! Has ganado!";
constexpr std::string_view NO_MOVES_MESSAGE = "Lo siento! No quedan movimientos!";
constexpr std::string_view QUIT_MESSAGE = "Has abandonado la partida... Hasta otra!";
constexpr std::string_view EXIT_PROMPT = "Pulsa Intro para salir...";

// The second code of a key that starts with ARROW_PREFIX.
std::optional<Command> arrow_command(int scan_code) {
    switch (scan_code) {
        case UP_SCAN_CODE:
            return UP;
        case DOWN_SCAN_CODE:
            return DOWN;
        case RIGHT_SCAN_CODE:
            return RIGHT;
        case LEFT_SCAN_CODE:
            return LEFT;
        default:
            return std::nullopt;
    }
}

void write_line(Console& console, std::string_view text) {
    console.write(text);
    end_line(console);
}

bool is_won(const Board& board) { return highest_tile(board) >= WIN_TILE; }

// A saved game when the player asks for one and it loads, else a new board.
void set_up_board(Console& console, Board& board, std::int32_t& total_score) {
    bool loaded = false;
    if (ask_yes_no(console, LOAD_QUESTION, false)) {
        // A saved game that ends early leaves the rest as set here.
        board.fill(EMPTY_CELL);
        total_score = 0;
        load_game(console, board, loaded, total_score);
    }
    if (!loaded) {
        new_board(board);
        total_score = 0;
    }
}

// Tilts the board and places the next tile; returns whether the game has
// ended because no cell was left empty for it.
bool move_ends_game(Board& board, Command direction, std::int32_t& move_points,
                    std::int32_t& total_score) {
    slide(board, direction);
    merge(board, direction, move_points);
    total_score = wrapping_add(total_score, move_points);
    if (!has_empty_cell(board)) {
        return true;
    }
    spawn_tile(board);
    return false;
}

enum class Ending { won, game_ended };

Ending play(Console& console, Board& board, std::int32_t& move_points, std::int32_t& total_score) {
    while (!is_won(board)) {
        draw_board(console, board, move_points, total_score);
        const Command command = read_command(console);
        const bool game_ended = command == QUIT
                                    ? ask_yes_no(console, QUIT_QUESTION, true)
                                    : move_ends_game(board, command, move_points, total_score);
        if (game_ended) {
            return Ending::game_ended;
        }
    }
    return Ending::won;
}

// The screen above stays as it is: after a losing move it shows the board
// before that move.
void show_closing(Console& console, const Board& board) {
    write_line(console, has_empty_cell(board) ? QUIT_MESSAGE : NO_MOVES_MESSAGE);
}

void show_win(Console& console, const Board& board, std::int32_t move_points,
              std::int32_t total_score) {
    draw_board(console, board, move_points, total_score);
    write_line(console, WIN_MESSAGE);
}

// Waits for a fresh Enter: the line end of an earlier answer does not count.
void wait_for_enter(Console& console) {
    console.write(EXIT_PROMPT);
    console.sync();
    console.read_byte();
}

}  // namespace

int play_game(Console& console, std::uint32_t seed) {
    std::srand(seed);
    Board board{};
    std::int32_t total_score = 0;
    std::int32_t move_points = 0;
    set_up_board(console, board, total_score);
    if (play(console, board, move_points, total_score) == Ending::won) {
        show_win(console, board, move_points, total_score);
    } else {
        show_closing(console, board);
    }
    wait_for_enter(console);
    return 0;
}

Command read_command(Console& console) {
    for (;;) {
        console.sync();
        const int code = console.read_key();
        if (code == END_OF_INPUT || code == ESCAPE_CODE) {
            return QUIT;
        }
        if (code == ARROW_PREFIX) {
            const int scan_code = console.read_key();
            if (scan_code == END_OF_INPUT) {
                return QUIT;
            }
            if (const std::optional<Command> command = arrow_command(scan_code)) {
                return *command;
            }
        }
    }
}

bool ask_yes_no(Console& console, std::string_view prompt, bool answer_if_input_ended) {
    console.write(prompt);
    console.sync();
    const int answer = read_nonblank(console);
    if (answer == END_OF_INPUT) {
        return answer_if_input_ended;
    }
    return answer == 'S' || answer == 's';
}

}  // namespace fichas
