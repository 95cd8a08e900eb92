# Runs the permission tests of the file layer as an unprivileged user when the suite runs as
# root (as CI does), since root may write any file and those tests would prove nothing.
#   as_unprivileged.sh PLATFORM_TESTS
binary=$1
[ "$(id -u)" = 0 ] || exit 77 # the normal run covers them
command -v setpriv >/dev/null || exit 77
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
as_nobody test -x "$binary" || {
    echo "the build folder cannot be reached by an unprivileged user"
    exit 77
}
exec setpriv --reuid=65534 --regid=65534 --clear-groups "$binary" \
    --gtest_filter='FilesTest.PermissionsAndOwnershipOfTheOldFileAreHonoured:FilesTest.AnInPlaceRewriteThatRunsOutOfRoomKeepsTheOldFile'
