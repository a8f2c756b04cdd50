#include "App/Program.h"
#include "Platform/ThreadWaitPolicy.h"

int main(int argc, char** argv)
{
    // OpenMP's idle threads sleep: the machine may be shared.
    Platform::ThreadWaitPolicy::restartPassive(argv);
    return runProgram(argc, argv);
}
