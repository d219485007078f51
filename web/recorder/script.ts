// The teleprompter script's words and reading time.

export const scriptLimit = 50_000;
export const scriptSaveDelayMs = 600;

// Pieces between runs of white space count when they hold a letter or a digit of any script.
export function countWords(text: string): number {
  return text.split(/\s+/u).filter((piece) => /[\p{L}\p{N}]/u.test(piece)).length;
}

export function readingSeconds(words: number, wordsPerMinute: number): number {
  if (words <= 0 || !(wordsPerMinute > 0)) return 0;
  return Math.round((words / wordsPerMinute) * 60);
}

export function formatReadingTime(seconds: number): string {
  if (seconds <= 0) return "—";
  if (seconds >= 60) return `${Math.floor(seconds / 60)} min ${String(seconds % 60).padStart(2, "0")} s`;
  return `${seconds} s`;
}

export const wordCountText = (n: number) => `${n.toLocaleString("en-US")} ${n === 1 ? "word" : "words"}`;

// The script's save, 600 ms after the last keystroke. Leaving the field, leaving the editor or
// hiding the window saves a waiting text at once instead of dropping it.
export function createScriptSaver(save: (text: string) => void, delayMs = scriptSaveDelayMs) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let waiting: string | null = null;
  const flush = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    if (waiting === null) return;
    const text = waiting;
    waiting = null;
    save(text);
  };
  return {
    type(text: string) {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      // Over the limit nothing is saved; the field shows why.
      waiting = text.length <= scriptLimit ? text : null;
      if (waiting !== null) timer = setTimeout(flush, delayMs);
    },
    flush,
    get waiting() {
      return waiting;
    },
  };
}
