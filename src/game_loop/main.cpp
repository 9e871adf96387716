#include <iostream>

int main() {
    std::cout << "fichas: the rules are in place; play comes with the next step.\n";
    return 0;
}
