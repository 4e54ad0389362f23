/*
 * Makes and fills a card image in two ways: make_card and put_on_card run the jekt program, while
 * put_uncommitted drives the card library inside this process. make_demo calls make_card first,
 * and the other two then work on that image. Failures are thrown as std::runtime_error.
 */
#include "card_image.hpp"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "jekt.h"
#include "programs.hpp"

namespace recgen {
namespace {

void run_jekt(const std::vector<std::string> &argv) {
    jektcli::ProgramResult r = jektcli::run_program(argv);
    if (r.exit_code != 0) {
        // The message repeats the whole command, joined by spaces, ahead of what the program
        // printed.
        std::string line;
        for (const std::string &a : argv)
            line += (line.empty() ? "" : " ") + a;
        throw std::runtime_error(line + " failed: " + r.output);
    }
}

// Starts and stops the library around the power-cut write.
class Session {
public:
    // If this throws, the destructor does not run, so a stop is paired only with a start that
    // succeeded.
    Session() {
        if (CL_Marl_Start() != JEKT_OK)
            throw std::runtime_error("cannot start the card library");
    }
    ~Session() { CL_Marl_Stop(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

} // namespace

void make_card(const std::string &jekt, const std::string &image, uint64_t mib) {
    run_jekt({jekt, "mkcard", image, "--size", std::to_string(mib) + "M", "--force"});
}

void put_on_card(const std::string &jekt, const std::string &image, const std::string &file,
                 const std::string &card_path) {
    run_jekt({jekt, "put", image, file, card_path});
}

void put_uncommitted(const std::string &image, const std::string &file, const std::string &card_path, uint64_t bytes) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> data(bytes);
    // A file shorter than `bytes` fails here, before the card is touched.
    if (!in.read(data.data(), std::streamsize(bytes)))
        throw std::runtime_error("cannot read " + file);

    // Lives until the function ends, so the library stops after the device is closed, and also
    // when a throw below leaves early.
    Session session;
    stDEV_DESC dev{};
    int rc = CL_Marl_Device_Open(image.c_str(), image.c_str(), 0, &dev);
    if (rc != JEKT_OK)
        throw std::runtime_error("cannot open card " + image + ": code " + std::to_string(rc));
    int fd = CL_Marl_File_Open(&dev, card_path.c_str(), "w", 0, 0, 0);
    // Both -1 and 0 count as a failed open, and a short write as a failure. The result is kept and
    // thrown later so that the device is closed first.
    bool written =
        fd != -1 && fd != 0 && CL_Marl_File_Write(&dev, data.data(), int(data.size()), fd) == int(data.size());
    // The file stays open on purpose: closing the device leaves it as a
    // power cut would, with its content on the card and its size not recorded.
    CL_Marl_Device_Close(&dev);
    if (!written)
        throw std::runtime_error("cannot write " + card_path + " on " + image);
}

} // namespace recgen
