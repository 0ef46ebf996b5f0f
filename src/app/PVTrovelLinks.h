#pragma once

// What the rest of the program calls of the handling of links from outside
// besides the application object's own members.

// Hands the link that arrived while logged out to the transfer list; called
// once a login that is not an automatic re-login has been accepted.
void QueuePendingLink();
