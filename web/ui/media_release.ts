// A media element holds its player (the file's reader, its decoder and their pictures) until it is
// collected, and the web view never collects one whose network state is still "loading" while it
// has event listeners, as the HTML standard asks. React gives every media element listeners, and
// one that preloads only its metadata stays "loading": left so by a screen that is closed, the
// element lives on with its player and with everything its React node still reaches, the screen's
// whole tree. Emptied as it leaves the page, it lets its player go at once and can be collected.

import { useMemo, type RefCallback, type RefObject } from "react";

export function releaseMedia(element: HTMLMediaElement): void {
  element.pause();
  element.removeAttribute("src");
  element.load();
}

// The ref for a media element: it fills `ref` as well, and empties the element once it has left the
// page. That is looked at after React's commit, since React also detaches a ref whose callback
// changed from an element it keeps.
export function releasingMediaRef<T extends HTMLMediaElement>(ref?: RefObject<T | null>): RefCallback<T> {
  return (element: T | null) => {
    if (ref) ref.current = element;
    if (!element) return;
    return () => {
      if (ref && ref.current === element) ref.current = null;
      queueMicrotask(() => {
        if (!element.isConnected) releaseMedia(element);
      });
    };
  };
}

export function useReleasedMediaRef<T extends HTMLMediaElement>(ref?: RefObject<T | null>): RefCallback<T> {
  return useMemo(() => releasingMediaRef(ref), [ref]);
}
