#include <cstdio>

int main() {
    std::fprintf(stderr, "quarry-host: the window front end is not built yet; use --batch\n");
    return 2;
}
