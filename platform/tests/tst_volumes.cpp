// SPDX-License-Identifier: GPL-3.0-or-later
// Volume discovery from a mount table given as text, without any window.

#include "platform/core/volumes.h"
#include "scratch_folder.h"
#include "test_bytes.h"

#include <QScopeGuard>
#include <QTest>

#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

using testsupport::Bytes;
using testsupport::ScratchFolder;

namespace {

// Flattens the list into one byte string, so a single comparison covers count, order, paths and
// labels, and a failed row prints both lists. A volume at "/" labelled BOOT gives "/ [BOOT]|"; an
// empty list gives an empty string.
QByteArray Describe(const std::vector<platform::Volume>& volumes) {
    QByteArray text;
    for (const platform::Volume& v : volumes)
        text += Bytes(v.mountPath) + " [" + Bytes(v.label) + "]|";
    return text;
}

} // namespace

// Qt Test runs each slot once per row of its _data twin, or once if it has none. The slots share
// no members: each builds its own input, so they can run alone or in any order.
class TestVolumes : public QObject {
    Q_OBJECT
private slots:
    void readVolumes_data() {
        QTest::addColumn<QByteArray>("mountinfo"); // "@" stands for the fixture folder
        QTest::addColumn<QByteArray>("volumes");   // "path [label]|" each

        // Kernel file systems, tmpfs, the squashfs image and the gvfs mount drop out; three of
        // fifteen lines remain, sorted by path. The number of fields before the lone "-" varies
        // (/home has two, /boot/efi none), so type and source can only be found by looking for
        // that dash.
        QTest::newRow("desktop")
            << QByteArray("22 1 8:1 / / rw,relatime shared:1 - ext4 @/dev/sda1 rw\n"
                          "23 22 0:5 / /proc rw,nosuid shared:2 - proc proc rw\n"
                          "24 22 0:6 / /sys rw shared:3 - sysfs sysfs rw\n"
                          "25 22 0:7 / /run rw shared:4 - tmpfs tmpfs rw,mode=755\n"
                          "26 22 8:18 / /home rw shared:5 master:1 - ext4 @/dev/sdb2 rw\n"
                          "27 22 7:0 / /snap/core/17 ro shared:6 - squashfs /dev/loop0 ro\n"
                          "28 25 0:40 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                          "29 24 0:8 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                          "30 22 0:9 / /dev rw - devtmpfs udev rw\n"
                          "31 30 0:10 / /dev/pts rw - devpts devpts rw\n"
                          "32 30 0:11 / /dev/mqueue rw - mqueue mqueue rw\n"
                          "33 24 0:12 / /sys/kernel/debug rw - debugfs debugfs rw\n"
                          "34 22 0:13 / /proc/sys/fs/binfmt_misc rw - autofs systemd-1 rw\n"
                          "35 22 0:14 / /tmp rw - tmpfs tmpfs rw\n"
                          "36 22 8:3 / /boot/efi rw - vfat @/dev/sdc3 rw\n")
            << QByteArray("/ [BOOT]|/boot/efi [Daten]|/home [My Disk]|");
        // Escapes are a backslash and three octal digits: \040 is a space, \011 a tab, \134 the
        // backslash itself. \351 is the byte 0xE9, not valid UTF-8 here, and must come through
        // unchanged; it also sorts after "t", so bytes compare as unsigned.
        QTest::newRow("escaped mount path")
            << QByteArray("1 0 8:1 / / rw - ext4 @/dev/sda1 rw\n"
                          "2 1 8:33 / /media/user/USB\\040Stick rw - vfat @/dev/sdc3 rw\n"
                          "3 1 8:34 / /mnt/tab\\011and\\134back rw - ext4 /dev/sdz9 rw\n"
                          "4 1 8:35 / /mnt/\\351t\\351 rw - ext4 /dev/sdz8 rw\n")
            << QByteArray("/ [BOOT]|/media/user/USB Stick [Daten]|"
                          "/mnt/tab\tand\\back []|/mnt/\xE9t\xE9 []|");
        // Label names use hexadecimal escapes instead: \x20 becomes a space and \x2f a slash.
        // "\x2" lacks its second digit and stays as written.
        QTest::newRow("escaped labels")
            << QByteArray("1 0 8:1 / / rw - ext4 @/dev/sdb2 rw\n"
                          "2 1 8:49 / /media/fotos rw - vfat @/dev/sdd4 rw\n"
                          "3 1 8:50 / /media/x rw - vfat @/dev/sde5 rw\n")
            << QByteArray("/ [My Disk]|/media/fotos [Fotos/]|/media/x [x\\x2]|");
        // Source and label are matched by the device they end at: dev/mapper/root and labels/Daten
        // both lead to dev/sdc3. Comparing the paths as text would find no label.
        QTest::newRow("source through a link")
            << QByteArray("1 0 8:1 / / rw - ext4 /dev/nonexistent rw\n"
                          "2 1 253:0 / /data rw - ext4 @/dev/mapper/root rw\n")
            << QByteArray("/ []|/data [Daten]|");
        // A source that is no local device still makes a volume, just without a label. The device
        // number 0:50 cannot be the reason to drop a line, since network mounts carry such numbers
        // too.
        QTest::newRow("sources without a device")
            << QByteArray("1 0 8:1 / / rw - ext4 /dev/nonexistent rw\n"
                          "2 1 0:50 / /net/share rw - nfs4 server:/export rw\n"
                          "3 1 0:51 / /mnt/ssh rw - fuse.sshfs host:/home rw\n")
            << QByteArray("/ []|/mnt/ssh []|/net/share []|");
        QTest::newRow("overlay only as the root")
            << QByteArray("1 0 0:50 / / rw - overlay overlay rw,lowerdir=/a,upperdir=/b\n"
                          "2 1 0:51 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n")
            << QByteArray("/ []|");
        // The table has no line for "/", yet the result starts with it, unlabelled.
        QTest::newRow("root is always there")
            << QByteArray("26 22 8:18 / /home rw - ext4 @/dev/sdb2 rw\n")
            << QByteArray("/ []|/home [My Disk]|");
        QTest::newRow("empty text") << QByteArray() << QByteArray("/ []|");
        // The order goes by path component, not by plain bytes: a space (0x20) is below "/"
        // (0x2F), so a plain comparison would put "/mnt/a b" ahead of "/mnt/a/b". Case counts,
        // hence /Mnt before /boot.
        QTest::newRow("path order") << QByteArray("1 0 8:1 / / rw - ext4 /dev/x rw\n"
                                                  "2 1 8:2 / /mnt/a\\040b rw - ext4 /dev/x rw\n"
                                                  "3 1 8:3 / /mnt/a/b rw - ext4 /dev/x rw\n"
                                                  "4 1 8:4 / /mnt/a rw - ext4 /dev/x rw\n"
                                                  "5 1 8:5 / /boot/efi rw - vfat /dev/x rw\n"
                                                  "6 1 8:6 / /boot rw - ext4 /dev/x rw\n"
                                                  "7 1 8:7 / /Mnt rw - ext4 /dev/x rw\n")
                                    << QByteArray("/ []|/Mnt []|/boot []|/boot/efi []|/mnt/a []|"
                                                  "/mnt/a/b []|/mnt/a b []|");
        // The later mount hides the earlier one, and only then is the type judged. /data ends as
        // tmpfs and vanishes, although an ext4 volume lies beneath; /data2 ends as vfat and stays.
        QTest::newRow("mounted twice: the last one counts")
            << QByteArray("1 0 8:1 / / rw - ext4 /dev/x rw\n"
                          "2 1 8:2 / /data rw - ext4 @/dev/sdb2 rw\n"
                          "3 2 0:9 / /data rw - tmpfs tmpfs rw\n"
                          "4 1 0:9 / /data2 rw - tmpfs tmpfs rw\n"
                          "5 4 8:3 / /data2 rw - vfat @/dev/sdc3 rw\n")
            << QByteArray("/ []|/data2 [Daten]|");
        // Each bad line is dropped by itself and the good ones around it survive. The last line
        // has no newline and must still be read.
        QTest::newRow("malformed lines are skipped")
            << QByteArray("garbage\n"
                          "\n"
                          "1 0 8:1 / / rw - ext4 @/dev/sda1 rw\n"
                          "2 1 8:2 / /no-separator rw ext4 /dev/x rw x y z\n"
                          "3 1 8:2 / relative rw - ext4 /dev/x rw\n"
                          "4 1 8:2 / /ends-at-dash rw -\n"
                          "5 1 8:2 / /no-final-newline rw - ext4 @/dev/sdb2 rw")
            << QByteArray("/ [BOOT]|/no-final-newline [My Disk]|");
    }
    void readVolumes() {
        QFETCH(QByteArray, mountinfo);
        QFETCH(QByteArray, volumes);
        // Devices, and a labels folder whose links point at them the ways udev
        // makes them: relative, absolute, escaped names.
        ScratchFolder s;
        s.AddFolder("dev");
        s.AddFolder("dev/mapper");
        s.AddFile("dev/sda1");
        s.AddFile("dev/sdb2");
        s.AddFile("dev/sdc3");
        s.AddFile("dev/sdd4");
        s.AddFile("dev/sde5");
        s.AddLink("dev/mapper/root", "../sdc3");
        s.AddFolder("labels");
        s.AddLink("labels/BOOT", s / "dev/sda1");
        s.AddLink("labels/My\\x20Disk", "../dev/sdb2");
        s.AddLink("labels/Daten", "../dev/sdc3");
        // Leads to a device that does not exist. It must not match a source that cannot be
        // resolved either, such as /dev/nonexistent, whose label is expected to be empty.
        s.AddLink("labels/Broken", "../dev/sdq1");
        s.AddLink("labels/Fotos\\x2f", "../dev/sdd4"); // escaped at its very end
        s.AddLink("labels/x\\x2", "../dev/sde5");      // cut short: kept as it is

        // The links are resolved on the real file system, so the table has to name the scratch
        // folder's actual path; every "@" is replaced by it.
        const std::string text =
            mountinfo.replace('@', QByteArray::fromStdString(s.path())).toStdString();
        QCOMPARE(Describe(platform::ReadVolumes(text, s / "labels")), volumes);
    }

    // A missing labels folder costs only the labels; the volume itself is still listed.
    void readVolumesWithoutLabelsFolder() {
        const auto volumes =
            platform::ReadVolumes("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n", "/nonexistent/labels");
        // A failed QCOMPARE returns from the slot, so the element access below is never reached
        // with an empty list.
        QCOMPARE(volumes.size(), std::size_t(1));
        QCOMPARE(volumes[0].label, std::string());
    }

    void volumeHolding_data() {
        QTest::addColumn<std::string>("folder");
        QTest::addColumn<int>("index"); // into: "/", "/mnt/a", "/mnt/a/b", "/home"
        // The explicit std::string matters: a bare literal would be stored as a QString and not
        // fit the column's type.
        QTest::newRow("the root") << std::string("/") << 0;
        QTest::newRow("on the root volume") << std::string("/usr/share") << 0;
        QTest::newRow("a mount path itself") << std::string("/mnt/a") << 1;
        QTest::newRow("below a mount path") << std::string("/mnt/a/x/y") << 1;
        QTest::newRow("the inner of two nested volumes") << std::string("/mnt/a/b/c") << 2;
        // A plain prefix test would pick "/mnt/a" here; a match has to end at a component
        // boundary.
        QTest::newRow("a name that only starts alike") << std::string("/mnt/ab") << 0;
        QTest::newRow("a name that only starts alike, nested") << std::string("/mnt/a/bc") << 1;
        // Even the root volume does not hold a relative path, so the answer is -1 rather than 0.
        QTest::newRow("not a full path") << std::string("mnt/a") << -1;
        QTest::newRow("no folder") << std::string() << -1;
    }
    void volumeHolding() {
        QFETCH(std::string, folder);
        QFETCH(int, index);
        // Not in path order, with "/home" last: the index refers to the list as given, and the
        // deepest match wins.
        const std::vector<platform::Volume> volumes = {
            {"/", ""}, {"/mnt/a", ""}, {"/mnt/a/b", ""}, {"/home", ""}};
        QCOMPARE(platform::VolumeHolding(volumes, folder), index);
    }

    // "/" is no built-in fallback: without a root volume in the list, a folder outside the others
    // yields -1.
    void volumeHoldingWithoutARootVolume() {
        QCOMPARE(platform::VolumeHolding({{"/home", ""}}, "/usr"), -1);
        QCOMPARE(platform::VolumeHolding({}, "/usr"), -1);
    }

    // This machine's table gives what its text gives, "/" first. Where it
    // can, the test adds a volume of its own (a bind mount in a private mount
    // namespace), so that a table read wrongly or not at all cannot pass for
    // a machine whose only volume is "/".
    void systemVolumes() {
        ScratchFolder s;
        s.AddFolder("from");
        s.AddFolder("onto");
        const std::string onto = s / "onto";
        // The chain stops at the first failure, commonly for lack of privilege, and the test goes
        // on without the extra volume. Making "/" private recursively must precede the bind, or a
        // shared mount would pass it on to the namespace the process came from.
        const bool bound = unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           mount((s / "from").c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
        // Declared after the scratch folder, so it runs first on every exit, a failed check
        // included, and unmounts while the folder object still exists.
        const auto unbind = qScopeGuard([&] {
            if (bound)
                umount(onto.c_str());
        });
        // Read only after the bind, so that the text contains the added mount.
        const std::string text = testsupport::ReadFile("/proc/self/mountinfo");
        // Empty text would still yield "/", as the "empty text" row shows, and the comparison
        // could then pass without having tested anything.
        QVERIFY(text != "<missing>" && !text.empty());

        const std::vector<platform::Volume> volumes = platform::SystemVolumes();
        const std::vector<platform::Volume> expected =
            platform::ReadVolumes(text, "/dev/disk/by-label");
        QCOMPARE(Describe(volumes), Describe(expected));
        QVERIFY(!volumes.empty());
        QCOMPARE(volumes[0].mountPath, std::string("/"));
        // Not a failure, only a weaker test, so the log says why. Even a successful bind may add
        // nothing, for instance when the scratch folder lies on tmpfs.
        if (expected.size() < 2)
            qInfo("only \"/\" to compare: %s", bound ? "the scratch folder's file system is left out"
                                                   : "no private mount namespace");
    }
};

QTEST_APPLESS_MAIN(TestVolumes)
#include "tst_volumes.moc"
