// The program: wires the Linux ports and starts the application.
#include <iostream>

int main() {
    return 0;
}
