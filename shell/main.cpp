/*
 * Hands the command line to programm and returns its exit code.
 */
#include <span>

#include "shell/start.hpp"

int main(int argc, char** argv) {
    return kelvo::shell::programm(std::span<char*>(argv, static_cast<std::size_t>(argc)));
}
