// The figures of a transfer: bytes done, percent, speed, elapsed time and
// time left, and its speed limit.

#include <wx/debug.h>
#include <wx/intl.h>

#include <algorithm>
#include <cmath>

#include "PVFileTransfer.h"
#include "PVMiscFunctions.h"
#include "PVRateCell.h"
#include "PVTransferHost.h"

namespace {

// A stall shorter than this keeps the previous speed sample.
constexpr int64_t kStallSeconds = 30;

}  // namespace

// Position counts from the start of the whole file, so a part that starts at byte 1000 and reports
// 1500 has 500 bytes done. Dropped reports return true just as used ones do; false comes only from
// UpdateTempData, when the sum exceeds the file size.
bool CPVFileTransfer::UpdateThreadProgress(const void* worker, uint64_t position, int64_t time) {
    if (IsPaused() || IsFinished(true) || IsError()) {
        m_host.DebugLog("False elapsed avoided on threaded update\n");
        return true;
    }
    if (!IsActive()) {
        m_host.DebugLog("On updating transfer totals, the file was not transferring. Skipped.");
        return true;
    }
    bool held = false;
    for (PVTransferPart& part : m_parts) {
        if (part.HoldsWorker(worker)) {
            // A position before the part's start is a report of nothing.
            part.transferred = position > part.start ? position - part.start : 0;
            held = true;
        }
    }
    // A report of 0 from a worker that holds no part still passes; it changes no part, and the
    // total is summed again as it was.
    if (position != 0 && !held) {
        m_host.DebugLog(wxString::Format("Post-removed progress update correctly avoided on transfer %p",
                                         static_cast<const void*>(this)));
        return true;
    }
    uint64_t total = 0;
    // The sum takes in parts whose workers have ended or not begun, so bytes found on disk at a
    // resume count too.
    for (const PVTransferPart& part : m_parts) {
        total += part.transferred;
    }
    if (m_run_base_pending && m_count_asked_from && total != *m_count_asked_from) {
        // The worker reports the byte it started from while it asks the
        // service's count; its first other report is where the service
        // stands (and this run's bytes begin), whatever was saved or counted
        // before: the bytes the service held do not count as moved now.
        m_run_base_pending = false;
        // Clock, sample and base move together. If the count was asked from 0 and the service
        // stands at 5000, the base becomes 5000 and the speed starts from 0 bytes moved, not 5000.
        m_start_time = time != 0 ? time : m_host.Now();
        m_last_sample_time = m_start_time;
        m_resume_base = total;
        m_transferred = total;
    }
    return UpdateTempData(total, time);
}

bool CPVFileTransfer::UpdateTempData(uint64_t transferred, int64_t time) {
    const int64_t now = time != 0 ? time : m_host.Now();
    wxASSERT_MSG(now != -1, "time_now != ((time_t)-1)");
    if (IsConnecting()) {
        SetState(m_upload ? State::Uploading : State::Downloading);
        m_start_time = now;
    }
    // A size of 0 must stop here because the percentage divides by it, and a time before the start
    // would make the elapsed time negative.
    if (IsPaused() || IsFinished(false) || IsError() || m_size == 0 || transferred == 0 ||
        now < m_start_time) {
        return true;
    }
    if (m_start_time == 0) {
        m_start_time = now;
    }
    m_elapsed = now - m_start_time;
    if (transferred > m_size) {
        m_host.DebugLog(wxString::Format("Transferred %llu is higher than size %llu\n",
                                         static_cast<unsigned long long>(transferred),
                                         static_cast<unsigned long long>(m_size)));
        for (size_t i = 0; i < m_parts.size(); ++i) {
            m_host.DebugLog(wxString::Format("Thread %i: %llu transferred over base %llu ",
                                             static_cast<int>(i),
                                             static_cast<unsigned long long>(m_parts[i].transferred),
                                             static_cast<unsigned long long>(m_parts[i].start)));
            m_parts[i].start = 0;
        }
        return false;
    }
    // Keeps the unsigned subtraction for the moved bytes from wrapping: with a base of 600 and a
    // count of 400, the base drops to 400 and 0 bytes have moved.
    m_resume_base = std::min(m_resume_base, transferred);
    m_dirty = transferred != m_transferred;
    // Until the sample is renewed below, this field holds the count at the last sample. It may
    // only be lowered here; raising it would make the recent rate 0.
    m_transferred = std::min(m_transferred, transferred);
    m_transferred_text = FormatSpeed(static_cast<float>(transferred));
    const uint64_t moved = transferred - m_resume_base;

    if (transferred == m_size) {
        // When no full second has passed, the moved bytes count as one second's worth, which
        // avoids a division by zero.
        const double seconds = static_cast<double>(m_elapsed);
        m_speed = static_cast<float>(seconds > 0 ? static_cast<double>(moved) / seconds / 1024.0
                                                 : static_cast<double>(moved) / 1024.0);
        m_percent_text = "100%";
        m_percent = 100;
        // FinishTransfer sets Finishing before it calls in with the full size. An upload is
        // finished here, while a download stays in Finishing until its parts are joined.
        if (m_state == State::Finishing) {
            if (m_upload) {
                SetState(State::Finished);
            }
            m_time_left_text = _("Finished");
            m_transferred_text = _("Complete");
            m_transferred = m_size;
        } else {
            m_time_left_text = _("-");
        }
        return true;
    }

    const double percent = static_cast<double>(transferred) / static_cast<double>(m_size) * 100.0;
    m_percent = static_cast<float>(percent);
    m_percent_text = wxString::Format("%.2f%%", percent);
    // Bytes per second over this run only, without the resumed bytes; m_speed holds the same
    // figure in units of 1024 bytes.
    const double average = m_elapsed > 0 ? static_cast<double>(moved) / static_cast<double>(m_elapsed) : 0.0;
    m_speed = static_cast<float>(average / 1024.0);

    if (m_last_sample_time == 0) {
        m_last_sample_time = m_start_time;
    } else if (now > m_last_sample_time) {
        const int64_t dt = now - m_last_sample_time;
        const double rate = static_cast<double>(transferred - m_transferred) / static_cast<double>(dt);
        // The sample time stays put, so dt grows with each idle report. From 30 seconds on, the
        // rate of 0 is accepted and, without a limit, the shown speed falls to 0.
        if (rate == 0 && dt < kStallSeconds) {
            return true;
        }
        // A transfer that slowed down shows its recent speed; one held to a
        // limit keeps its average.
        if (average > 10 * rate && m_speed_limit == 0) {
            m_speed = static_cast<float>(rate / 1024.0);
        }
        m_transferred = transferred;
        m_last_sample_time = now;
    }
    if (average > 0) {
        // Uses the run's average even when the recent speed is shown: 900 bytes left at 300 per
        // second give 3 seconds. The cap keeps the cast within 32 bits.
        const double left = static_cast<double>(m_size - m_transferred) / average;
        m_time_left_text = FormatDuration(static_cast<uint32_t>(std::min(left, 4294967295.0)));
    } else {
        m_time_left_text = "-";
    }
    return true;
}

// The limit is in units of 1024 bytes per second, so 1.5 becomes 1536 in the rate cell. Zero or
// less is stored as 0, which UpdateTempData reads as no limit.
void CPVFileTransfer::SetSpeedLimit(float limit) {
    m_speed_limit = limit > 0 ? limit : 0;
    if (m_rate) {
        m_rate->SetBytesPerSecond(
            static_cast<uint64_t>(std::llround(static_cast<double>(m_speed_limit) * 1024.0)));
    }
}

wxString CPVFileTransfer::GetSizeText() const {
    return m_size == 0 ? wxString("-") : FormatSpeed(static_cast<float>(m_size));
}

wxString CPVFileTransfer::GetSpeedText() const {
    return m_speed > 0 ? FormatSpeed(m_speed * 1024) + "/s" : wxString("-");
}

wxString CPVFileTransfer::GetElapsedText() const {
    // A negative value cast to unsigned would show as a huge duration, so it is raised to 0 first.
    return FormatDuration(static_cast<uint32_t>(std::max<int64_t>(0, m_elapsed)));
}
