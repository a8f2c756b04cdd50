#pragma once
// Work scheduled during static initialisation to run once main has begun
// (initializers) and at the end of main (terminators).

namespace VeskCore {

class InitTerm {
public:
    using Initializer = void (*)();
    using Terminator = void (*)();
    static constexpr int MAX_ELEMENTS = 512;

    static void addInitializer(Initializer f);
    static void addTerminator(Terminator f);
    static void executeInitializers();
    static void executeTerminators();

    static int initializerCount();
    static int terminatorCount();
};

} // namespace VeskCore
