#pragma once

class QQuickView;

namespace engine {

// Keeps the engine's certificate store off the disk.
//
// The engine checks server certificates with NSS, whose database it opens in
// $HOME/.pki/nssdb, creating it there when it is missing, even with a profile
// that keeps everything else in memory. Measured: the engine reads HOME for it
// once, on a worker thread, at its first certificate check (the first HTTPS
// request, from a page or from a page's script), and never at start; when the
// directory cannot be made it keeps the store in memory for the whole run.
//
// So the first check is made to happen right after start, with HOME naming a
// path under which nothing can be made: a page view asks a local server of
// this process for a page, over TLS with a certificate the engine refuses.
// Meanwhile the event loop runs without user input, and HOME is the user's
// again before anything else can read it.
class CertificateStore {
public:
    // Makes the engine open its store now, in memory. view: a hidden page
    // view, which may be used up for it.
    static void openInMemory(QQuickView *view);
};

}  // namespace engine
