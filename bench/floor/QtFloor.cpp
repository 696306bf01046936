// The floor of the start-up timings: a program that only creates a QCoreApplication and exits. The
// widget's and the command line's start-up are measured against it (scripts/bench.sh).
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return 0;
}
