// The conversion from start to end: the argument check, then every stage once,
// in a fixed order.
#pragma once

[[noreturn]] void RunConversion(int argc, char** argv);
