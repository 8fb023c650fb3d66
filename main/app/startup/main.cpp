// Kavrin: the program's entry point.
#include "app/mainform/main_form.h"
#include "app/startup/program.h"

int main(int argc, char **argv)
{
    return runProgram(argc, argv, createMainForm);
}
