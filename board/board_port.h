#pragma once
// The owner of an open port for C++ callers: closes it when it goes, moves
// but does not copy. The dialog keeps its raw m_hPort as designed.
#include <cstdint>
#include <string>
#include <utility>

#include "board/board_link.h"

class BoardPort {
public:
    BoardPort() = default;
    // Opens as OpenBoardPort; on failure !IsOpen() and Error() is the cause.
    BoardPort(const std::string& name, std::uint32_t baudRate) { Open(name, baudRate); }
    ~BoardPort() { Close(); }
    BoardPort(BoardPort&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), error_(other.error_) {}
    BoardPort& operator=(BoardPort&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
            error_ = other.error_;
        }
        return *this;
    }
    BoardPort(const BoardPort&) = delete;
    BoardPort& operator=(const BoardPort&) = delete;

    // Closes whatever was open first.
    bool Open(const std::string& name, std::uint32_t baudRate) {
        Close();
        handle_ = OpenBoardPort(name.c_str(), baudRate);
        error_ = handle_ == INVALID_HANDLE_VALUE ? PortLastError() : 0;
        return IsOpen();
    }
    void Close() { CloseBoardPort(std::exchange(handle_, INVALID_HANDLE_VALUE)); }

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return handle_; }
    int Error() const { return error_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    int error_ = 0;
};
