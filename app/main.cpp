#include <cstdio>

// The window is not built yet: say what there is.
int main()
{
    std::puts("Quillbox: the window is not built yet; quillbox-cli converts and swaps form files.");
    return 0;
}
