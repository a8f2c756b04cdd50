/*
 * Applies VeskCore's passive wait policy first, then leaves everything else to runProgram.
 */
#include "App/Program.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"

int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    return runProgram(argc, argv);
}
