#include "console.h"

namespace fichas {

void end_line(Console& console) {
    console.write("\n");
    console.flush();
}

}  // namespace fichas
