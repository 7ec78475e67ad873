// Runs in every frame of every page before the page's own scripts.
//
// A script's window.open() made while the user is not interacting with the
// page is answered here, as a blocked pop-up (null). Left to the engine, each
// such call makes a page in the page's process even when the client then
// cancels it, so a loop of them keeps that process busy and large. What it
// asked for goes to the engine through a marked console message; the engine
// hands it to the client as a pop-up request, as it does for a window the user
// asked for. A link that opens a new window, clicked by a script, is reported
// the same way. print() is held to a pace the engine survives.
//
// Any page can write a console message; the engine heeds only reports that
// carry the mark it puts here for this run, which no page can read.
(function () {
    'use strict';
    const marker = '@POP_UP_REPORT@';
    // What a page may ask for (the engine's list, which the page view checks
    // again); other schemes stay refused, as the engine refuses them, unless the
    // page itself has that scheme.
    const schemes = '@OPENABLE_SCHEMES@'.split(' ').map(name => name + ':').concat(location.protocol);

    const open = window.open;
    const report = console.debug.bind(console);
    const userActivation = navigator.userActivation;

    // A sandboxed frame opens a window only if its sandbox allows pop-ups, and
    // never without the user; which it allows cannot be read from here. So its
    // script's pop-ups are left to the engine, which applies the sandbox.
    // Setting the domain is refused in every sandboxed frame, and the invalid
    // name changes nothing anywhere else.
    const sandboxed = (function () {
        try {
            document.domain = '\u0000';
        } catch (e) {
            return /sandbox/i.test(String(e && e.message));
        }
        return false;
    })();

    // A frame of this page's window tree with that name: window.open() then
    // loads the address there instead of opening a window.
    function hasFrameNamed(name, from, depth) {
        let child = null;
        try {
            child = from.frames[name];
        } catch (e) {
            return false;
        }
        if (child && child.window === child)
            return true;
        if (depth === 0)
            return false;
        for (let i = 0; i < from.frames.length; ++i) {
            if (hasFrameNamed(name, from.frames[i], depth - 1))
                return true;
        }
        return false;
    }

    // Sizes, positions and bars ask for a small window; opener and referrer
    // choices alone do not.
    function destination(features) {
        const keys = String(features).split(',').map(item => item.split('=')[0].trim().toLowerCase());
        return keys.some(key => key && key !== 'noopener' && key !== 'noreferrer') ? 'dialog' : 'tab';
    }

    // print() at most once a second: the engine's page process dies of a
    // loop of calls while the print question has the keyboard. The program
    // asks one print question at a time besides.
    const print = window.print;
    const now = performance.now.bind(performance);
    let lastPrint = -Infinity;
    window.print = function () {
        if (now() - lastPrint < 1000)
            return;
        lastPrint = now();
        return print.apply(this, arguments);
    };

    window.open = function (url, name, features) {
        const target = name === undefined ? '' : String(name);
        const special = ['_self', '_top', '_parent'].includes(target.toLowerCase());
        if ((userActivation && userActivation.isActive) || special || sandboxed
            || (target && target !== '_blank' && hasFrameNamed(target, window.top, 8)))
            return open.apply(this, arguments);
        const text = url === undefined || url === null ? '' : String(url);
        const address = text === '' ? 'about:blank' : new URL(text, document.baseURI).href;
        if (schemes.includes(new URL(address).protocol))
            report(marker + destination(features === undefined ? '' : features) + ' ' + address);
        return null;
    };

    // A link with a new window as its target, clicked by a script, is a
    // script's pop-up too: the engine would block it without a word.
    window.addEventListener('click', event => {
        if ((userActivation && userActivation.isActive) || sandboxed || event.defaultPrevented)
            return;
        const link = event.composedPath().find(node => (node.localName === 'a' || node.localName === 'area')
                                                       && node.hasAttribute('href'));
        if (!link)
            return;
        const target = link.target;
        if (!target || ['_self', '_top', '_parent'].includes(target.toLowerCase())
            || (target !== '_blank' && hasFrameNamed(target, window.top, 8)))
            return;
        event.preventDefault();
        if (schemes.includes(new URL(link.href).protocol))
            report(marker + 'tab ' + link.href);
    });
})();
