/*
 * Implements the Win32 serial-port calls on top of CommDevice objects registered as kernel
 * objects, so one set of entry points serves real ttys and simulated ports alike. Each call checks
 * its pointers, looks the handle up as a CommDevice and turns the device's Win32 code into the
 * BOOL and SetLastError convention through Report. Reads, writes and event waits pass through
 * RunOperation: they complete through the caller's OVERLAPPED and event when both the port and the
 * caller ask for that, and otherwise RunToCompletion blocks on a private event. CreateFileA offers
 * the name to the simulated world first and only then opens a tty. Most calls consult an
 * injected-failure seam first and return FALSE at once when it fires.
 */
#include <atomic>
#include <cstddef>
#include <cstring>

#include "comm_device_names.h"
#include "comm_port.h"
#include "line_settings.h"
#include "seams.h"
#include "simulated_comm_port.h"
#include "winapi_comm.h"
#include "winapi_errors.h"
#include "winapi_sync.h"

namespace {

// ERROR_SUCCESS gives TRUE and leaves the last error untouched. Any other code is stored with
// SetLastError and gives FALSE, so ERROR_IO_PENDING also comes back as FALSE, as Win32 callers
// expect.
BOOL Report(DWORD error) {
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL InvalidParameter() {
    return Report(ERROR_INVALID_PARAMETER);
}

// The shape of the calls that read or write one structure of a port's state:
// the test seam, the null check, the handle look-up, then the port's member.
template <typename Structure, typename Member>
BOOL CallWithStructure(SeamCall seam, HANDLE port, Structure* structure, Member member) {
    if (InjectedFailure(seam)) {
        return FALSE;
    }
    if (structure == nullptr) {
        return InvalidParameter();
    }
    const auto commPort = LookUpKernelObject<CommDevice>(port);
    // A handle that is not a CommDevice gives FALSE without going through Report. Otherwise the
    // member pointer is called with the caller's structure; for example, GetCommState passes
    // &CommDevice::GetState and the caller's DCB.
    return commPort != nullptr && Report(((*commPort).*member)(*structure));
}

// Starts an operation and waits for its end on this thread: every call made
// without an OVERLAPPED, and every call on a port opened without overlapped
// mode. `start(transferred, completion)` is one of CommDevice's Start members.
template <typename Start>
BOOL RunToCompletion(Start start, LPDWORD transferred) {
    // The OVERLAPPED and the event belong to this call. Because the completion points at a stack
    // object, the function must not return while the operation can still be pending.
    OVERLAPPED own;
    std::memset(&own, 0, sizeof own);
    const CommDevice::Completion completion{&own, std::make_shared<Waitable>(true, false)};
    DWORD count = 0;
    DWORD status = start(count, completion);
    // When the operation is pending, this waits with no time limit. The acquire load pairs with
    // EndCompletion's release store, so InternalHigh, written before that store, is seen as well.
    if (status == ERROR_IO_PENDING) {
        completion.done->Wait(INFINITE);
        status = static_cast<DWORD>(
            std::atomic_ref<ULONG_PTR>(own.Internal).load(std::memory_order_acquire));
        count = static_cast<DWORD>(own.InternalHigh);
    }
    // The count is reported even on failure. For example, a write cancelled after 10 bytes reports
    // 10 along with ERROR_OPERATION_ABORTED.
    if (transferred != nullptr) {
        *transferred = count;
    }
    return Report(status);
}

// Runs the operation overlapped when the port and the caller ask for it: it
// completes through the caller's OVERLAPPED and event (FALSE with 997 while
// it is pending); otherwise it runs to completion.
template <typename Start>
BOOL RunOperation(const CommDevice& port, Start start, LPDWORD transferred, LPOVERLAPPED overlapped) {
    // A port opened without FILE_FLAG_OVERLAPPED ignores the caller's OVERLAPPED and blocks, as a
    // synchronous Win32 handle does.
    if (overlapped == nullptr || !port.Overlapped()) {
        return RunToCompletion(start, transferred);
    }
    auto done = LookUpKernelObject<Waitable>(overlapped->hEvent);
    if (done == nullptr) {
        return InvalidParameter();  // this platform completes through an event only
    }
    DWORD count = 0;
    // The Completion holds the caller's Waitable by shared_ptr.
    const DWORD status = start(count, CommDevice::Completion{overlapped, std::move(done)});
    // The count is written only on immediate success. A pending operation gives FALSE with
    // ERROR_IO_PENDING, and its count is later read through GetOverlappedResult.
    if (status == ERROR_SUCCESS && transferred != nullptr) {
        *transferred = count;
    }
    return Report(status);
}

// ReadFile and WriteFile: the count reads 0 until bytes move, and only a
// transfer of nothing may come without a buffer. `start(port, transferred,
// completion)` starts the transfer on the port.
template <typename Start>
BOOL Transfer(HANDLE port, LPCVOID buffer, DWORD length, LPDWORD transferred,
              LPOVERLAPPED overlapped, Start start) {
    // The count is cleared first, so every failure path, including a pending one, leaves 0 behind.
    if (transferred != nullptr) {
        *transferred = 0;
    }
    // A null buffer is accepted only when length is 0.
    if (buffer == nullptr && length != 0) {
        return InvalidParameter();
    }
    const auto commPort = LookUpKernelObject<CommDevice>(port);
    if (commPort == nullptr) {
        return FALSE;
    }
    // The lambda adapts the caller's start(port, count, completion) to the (count, completion)
    // shape that RunOperation calls.
    return RunOperation(
        *commPort,
        [&](DWORD& count, const CommDevice::Completion& completion) {
            return start(*commPort, count, completion);
        },
        transferred, overlapped);
}

}  // namespace

// Only opening an existing device for read and/or write is accepted, with no sharing, no security
// attributes and no template; anything else gives ERROR_INVALID_PARAMETER. Of the flags, only
// FILE_FLAG_OVERLAPPED is read.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
    if (InjectedFailure(SeamCall::CreateFile)) {
        return INVALID_HANDLE_VALUE;
    }
    if (fileName == nullptr || (desiredAccess & ~(GENERIC_READ | GENERIC_WRITE)) != 0 ||
        shareMode != 0 || securityAttributes != nullptr || creationDisposition != OPEN_EXISTING ||
        templateFile != nullptr) {
        InvalidParameter();
        return INVALID_HANDLE_VALUE;
    }
    const bool overlapped = (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
    std::shared_ptr<CommDevice> simulated;
    // An empty optional means the name is not a simulated port, so the code falls through to a
    // real device. A value is the open's result, and `simulated` is registered only on success.
    if (const auto opened = OpenSimulatedPort(fileName, overlapped, simulated)) {
        if (*opened != ERROR_SUCCESS) {
            SetLastError(*opened);
            return INVALID_HANDLE_VALUE;
        }
        return RegisterKernelObject(std::move(simulated));
    }
    // A name that resolves to no device path fails with ERROR_FILE_NOT_FOUND.
    const std::string device = ResolveCommDevice(fileName);
    if (device.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<CommPort> port;
    if (const DWORD error = CommPort::Open(device, overlapped, port); error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return RegisterKernelObject(std::move(port));
}

BOOL SetupComm(HANDLE port, DWORD inQueueSize, DWORD outQueueSize) {
    if (InjectedFailure(SeamCall::SetupComm)) {
        return FALSE;
    }
    const auto commPort = LookUpKernelObject<CommDevice>(port);
    return commPort != nullptr && Report(commPort->SetQueueSizes(inQueueSize, outQueueSize));
}

BOOL GetCommState(HANDLE port, DCB* dcb) {
    return CallWithStructure(SeamCall::GetCommState, port, dcb, &CommDevice::GetState);
}

BOOL SetCommState(HANDLE port, const DCB* dcb) {
    return CallWithStructure(SeamCall::SetCommState, port, dcb, &CommDevice::SetState);
}

BOOL SetCommMask(HANDLE port, DWORD eventMask) {
    if (InjectedFailure(SeamCall::SetCommMask)) {
        return FALSE;
    }
    const auto commPort = LookUpKernelObject<CommDevice>(port);
    return commPort != nullptr && Report(commPort->SetMask(eventMask));
}

BOOL GetCommMask(HANDLE port, LPDWORD eventMask) {
    if (eventMask == nullptr) {
        return InvalidParameter();
    }
    const auto commPort = LookUpKernelObject<CommDevice>(port);
    return commPort != nullptr && Report(commPort->GetMask(*eventMask));
}

// The device is handed the caller's events pointer. In overlapped mode it is written when the wait
// completes, so the pointer must outlive the operation. A wait moves no bytes, so no count is
// passed.
BOOL WaitCommEvent(HANDLE port, LPDWORD events, LPOVERLAPPED overlapped) {
    if (InjectedFailure(SeamCall::WaitCommEvent)) {
        return FALSE;
    }
    if (events == nullptr) {
        return InvalidParameter();
    }
    const auto commPort = LookUpKernelObject<CommDevice>(port);
    if (commPort == nullptr) {
        return FALSE;
    }
    return RunOperation(
        *commPort,
        [&](DWORD&, const CommDevice::Completion& completion) {
            return commPort->StartWaitEvent(events, completion);
        },
        nullptr, overlapped);
}

BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    return CallWithStructure(SeamCall::GetCommTimeouts, port, timeouts, &CommDevice::GetTimeouts);
}

BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts) {
    return CallWithStructure(SeamCall::SetCommTimeouts, port, timeouts, &CommDevice::SetTimeouts);
}

BOOL ReadFile(HANDLE port, LPVOID buffer, DWORD length, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
    return Transfer(
        port, buffer, length, bytesRead, overlapped,
        [&](CommDevice& commPort, DWORD& transferred, const CommDevice::Completion& completion) {
            return commPort.StartRead(static_cast<BYTE*>(buffer), length, transferred, completion);
        });
}

BOOL WriteFile(HANDLE port, LPCVOID buffer, DWORD length, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
    if (InjectedFailure(SeamCall::WriteFile)) {
        return FALSE;
    }
    return Transfer(
        port, buffer, length, bytesWritten, overlapped,
        [&](CommDevice& commPort, DWORD& transferred, const CommDevice::Completion& completion) {
            return commPort.StartWrite(static_cast<const BYTE*>(buffer), length, transferred,
                                       completion);
        });
}

// The result is worked out from the OVERLAPPED alone; the handle is only checked to be a
// CommDevice. The seam applies only to the non-waiting form.
BOOL GetOverlappedResult(HANDLE port, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                         BOOL wait) {
    if (overlapped == nullptr || bytesTransferred == nullptr) {
        return InvalidParameter();
    }
    if (LookUpKernelObject<CommDevice>(port) == nullptr) {
        return FALSE;
    }
    if (!wait && InjectedFailure(SeamCall::GetOverlappedResult)) {
        return FALSE;
    }
    std::atomic_ref<ULONG_PTR> status(overlapped->Internal);
    // The status is re-read after every wake of the event. If wait is FALSE and the operation is
    // still pending, the call gives FALSE with ERROR_IO_INCOMPLETE.
    while (status.load(std::memory_order_acquire) == kOperationPending) {
        if (!wait) {
            return Report(ERROR_IO_INCOMPLETE);
        }
        if (WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0) {
            return FALSE;
        }
    }
    *bytesTransferred = static_cast<DWORD>(overlapped->InternalHigh);
    // The count was written before this line, so a failed or cancelled operation still reports the
    // bytes it moved.
    return Report(static_cast<DWORD>(status.load(std::memory_order_acquire)));
}

// Only operations started by the calling thread are cancelled, each completing with
// ERROR_OPERATION_ABORTED. The call gives TRUE even when nothing was pending.
BOOL CancelIo(HANDLE port) {
    const auto commPort = LookUpKernelObject<CommDevice>(port);
    if (commPort == nullptr) {
        return FALSE;
    }
    commPort->CancelFrom(std::this_thread::get_id());
    return TRUE;
}

BOOL ClearCommError(HANDLE port, LPDWORD errors, COMSTAT* status) {
    if (InjectedFailure(SeamCall::ClearCommError)) {
        return FALSE;
    }
    const auto commPort = LookUpKernelObject<CommDevice>(port);
    if (commPort == nullptr) {
        return FALSE;
    }
    // The caller's errors pointer is optional and is written only after the device succeeds. The
    // COMSTAT pointer is passed straight to the device.
    DWORD taken = 0;
    if (!Report(commPort->ClearErrors(taken, status))) {
        return FALSE;
    }
    if (errors != nullptr) {
        *errors = taken;
    }
    return TRUE;
}
