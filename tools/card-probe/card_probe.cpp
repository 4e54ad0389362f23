// dashview-card-probe DEVNODE: run by the udev rule beside it on a card
// reader's disk. Exit 0 when the medium in it carries the dashcam's card file
// system partition (the rule then hands the disk to the seat's user), else 1.
//
// It only reads the partition table and the partitions' boot sectors, and
// never writes to the medium.
#include <jekt.h>

#include <cerrno>
#include <cstdio>
#include <sys/xattr.h>

namespace {

// udev puts an access list on a tagged device but never takes one away: a
// reader whose card was swapped for another medium (or emptied) would keep
// granting the last user that medium. Dropping the list leaves the node's
// own mode bits, which is what every other disk has. When the new medium is
// tagged by another rule, logind's uaccess step runs after all rules and
// sets its list again.
bool DropAccessList(const char *devnode) {
    return ::removexattr(devnode, "system.posix_acl_access") == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dashview-card-probe DEVNODE\n");
        return 2;
    }
    const char *devnode = argv[1];
    bool card = false;
    if (CL_Marl_Start() == JEKT_OK) {
        card = CL_Marl_Check_Marl_partition(devnode) == JEKT_PARTITION_PRESENT;
        CL_Marl_Stop();
    }
    if (card)
        return 0;
    if (!DropAccessList(devnode))
        std::perror(devnode);
    return 1;
}
