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
