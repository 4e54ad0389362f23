// Linked into test programs that start the map's web engine. That library is
// not built for the sanitizers and frees some of its own objects through a
// base type, which the new/delete type check would stop at; that one check is
// off, everything else stays as the runner's ASAN_OPTIONS set it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif
