// fuzz_card_seed OUT: writes the seed input of fuzz_card.
extern "C" int jekt_fuzz_write_seed(const char *path);

int main(int argc, char **argv) {
    return argc == 2 ? jekt_fuzz_write_seed(argv[1]) : 2;
}
