// velmora-cli: the city pages, the city list and the widget card in a terminal and for scripts.
#include "Commands.h"

int main(int argc, char **argv)
{
    return velmora::cli::run(argc, argv);
}
