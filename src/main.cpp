#include "ui/startup.h"

int main(int argc, char** argv) {
    return run_quorvane(argc, argv);
}
