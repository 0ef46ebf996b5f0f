#pragma once

// The one way a transfer reaches the application and its list, in the
// groups its calls fall into: the service, the application's threads, the
// user's questions, the logs and sounds, the settings and clock, and the
// list's calls. The application object implements them all; tests use a
// recording double, and the console program a host of its own. Main thread
// only, like the transfers themselves.

#include "PVTransferListCalls.h"
#include "PVTransferOptions.h"
#include "PVTransferQuestions.h"
#include "PVTransferReports.h"
#include "PVTransferService.h"
#include "PVTransferThreads.h"

class PVTransferHost : public PVTransferService,
                       public PVTransferThreads,
                       public PVTransferQuestions,
                       public PVTransferReports,
                       public PVTransferOptions,
                       public PVTransferListCalls {
public:
    ~PVTransferHost() override = default;
};
