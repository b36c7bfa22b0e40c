/*
 * Finds the TCP ports the current process listens on by joining two views under /proc. The links
 * of its open descriptors give the inode numbers of its own sockets, and a row of the kernel's
 * tables is kept only if it is in the listening state and its inode is in that set. The tables
 * also list other processes' sockets, so the inode match is what ties a row to this process.
 */
#pragma once

#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace Kestrum::FxTest {

struct ListeningSocket {
    // IPv4, host order.
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// The TCP sockets this process listens on, read from the kernel's tables: IPv4 and IPv6 (an IPv6 listener
// reports address 0xFFFFFFFF, which is never loopback).
inline std::vector<ListeningSocket> GetListeningSockets()
{
    std::set<std::string> inodes;
    if (DIR* const folder = opendir("/proc/self/fd")) {
        while (const dirent* const entry = readdir(folder)) {
            char target[256] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t size = readlink(link.c_str(), target, sizeof(target) - 1);
            const std::string text(target, size > 0 ? static_cast<std::size_t>(size) : 0);
            // A link reads like "socket:[12345]": 8 characters go in front and one bracket behind,
            // leaving the inode "12345".
            if (text.rfind("socket:[", 0) == 0)
                inodes.insert(text.substr(8, text.size() - 9));
        }
        closedir(folder);
    }
    std::vector<ListeningSocket> sockets;
    for (const char* const table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        // Skips the column titles.
        std::getline(file, line);
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state != "0A" || !inodes.count(inode))
                continue;
            const std::size_t colon = local.find(':');
            ListeningSocket socket;
            socket.port = static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
            // An IPv4 address is 8 hex digits, an IPv6 address 32, so the colon's position tells
            // them apart.
            if (colon == 8) {
                // The kernel prints the address in memory order of a little-endian word.
                const std::uint32_t word = static_cast<std::uint32_t>(std::stoul(local.substr(0, 8), nullptr, 16));
                socket.address = (word & 0xFFu) << 24 | (word & 0xFF00u) << 8 | (word >> 8 & 0xFF00u) | word >> 24;
            } else {
                socket.address = 0xFFFFFFFFu;
            }
            sockets.push_back(socket);
        }
    }
    return sockets;
}

} // namespace Kestrum::FxTest
