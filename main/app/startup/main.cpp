// Kavrin: the program's entry point.
#include "app/mainform/main_form.h"
#include "app/startup/program.h"

#include <csignal>

int main(int argc, char **argv)
{
    // A write past the file-size limit then fails like one on a full disk and is reported as
    // such, instead of the system ending the program with every unsaved document in it.
    std::signal(SIGXFSZ, SIG_IGN);
    return runProgram(argc, argv, createMainForm);
}
