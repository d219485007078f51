// How times, sizes, dates and names are written everywhere: US English, local time, decimal units.

const dash = "—";

function positive(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;
}

const pad2 = (value: number) => String(value).padStart(2, "0");

export function formatDuration(seconds: number, forceHours = false): string {
  const total = Math.floor(positive(seconds));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = total % 60;
  const tail = `${pad2(minutes)}:${pad2(rest)}`;
  return hours > 0 || forceHours ? `${pad2(hours)}:${tail}` : tail;
}

export function formatDurationTenths(seconds: number): string {
  // Whole tenths, counted on a rounded grid so 2.3 does not read as 2.2.
  const tenths = Math.floor(Math.round(positive(seconds) * 1e6) / 1e5);
  return `${formatDuration(Math.floor(tenths / 10))}.${tenths % 10}`;
}

function trimZeros(text: string): string {
  return text.includes(".") ? text.replace(/\.?0+$/, "") : text;
}

const byteUnits = ["B", "KB", "MB", "GB", "TB"];

export function formatBytes(bytes: number, decimals = 1): string {
  let value = positive(bytes);
  if (value === 0) return "0 B";
  let unit = 0;
  while (value >= 1000 && unit < byteUnits.length - 1) {
    value /= 1000;
    unit += 1;
  }
  if (unit === 0) return `${Math.round(value)} B`;
  return `${trimZeros(value.toFixed(value >= 100 ? 0 : decimals))} ${byteUnits[unit]}`;
}

export function formatDimensions(width: number, height: number): string {
  return `${width} × ${height}`;
}

export function resolutionLabel(width: number | null | undefined, height: number | null | undefined): string {
  if (!width || !height) return dash;
  const short = Math.min(width, height);
  if (short >= 2880) return "5K";
  if (short >= 2160) return "4K";
  if (short >= 1440) return "1440p";
  if (short >= 1080) return "1080p";
  if (short >= 720) return "720p";
  if (short >= 480) return "480p";
  return formatDimensions(width, height);
}

function parseDate(value: string | Date | null | undefined): Date | null {
  if (value === null || value === undefined) return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

const shortDate = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" });

function clockTime(date: Date): string {
  const hours = date.getHours();
  return `${hours % 12 === 0 ? 12 : hours % 12}:${pad2(date.getMinutes())} ${hours < 12 ? "AM" : "PM"}`;
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function formatRelativeDate(value: string | Date | null | undefined, now: Date = new Date()): string {
  const date = parseDate(value);
  if (!date) return dash;
  const minutes = Math.floor((now.getTime() - date.getTime()) / 60000);
  if (minutes === 0) return "Just now";
  if (minutes >= 1 && minutes <= 59) return `${minutes} min ago`;
  if (sameDay(date, now)) return `Today, ${clockTime(date)}`;
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (sameDay(date, yesterday)) return `Yesterday, ${clockTime(date)}`;
  return shortDate.format(date);
}

export function formatDateTime(value: string | Date | null | undefined): string {
  const date = parseDate(value);
  return date ? `${shortDate.format(date)}, ${clockTime(date)}` : dash;
}

export function formatMinutes(minutes: number): string {
  const value = positive(minutes);
  if (value === 0) return "0 min";
  if (value >= 120) return `${Math.floor(value / 60)} h`;
  if (value >= 60) {
    const rest = Math.round(value % 60);
    // 119.6 minutes round up to two whole hours, not "1 h 60 min".
    return rest === 60 ? "2 h" : `${Math.floor(value / 60)} h ${rest} min`;
  }
  return `${Math.floor(value)} min`;
}

export function formatBitrate(bitsPerSecond: number): string {
  const value = positive(bitsPerSecond);
  if (value === 0) return "0 kbps";
  if (value >= 1_000_000) return `${trimZeros((value / 1_000_000).toFixed(1))} Mbps`;
  return `${Math.round(value / 1000)} kbps`;
}

export function expandFileNameTemplate(template: string, now: Date = new Date()): string {
  const date = `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
  const time = `${pad2(now.getHours())}-${pad2(now.getMinutes())}-${pad2(now.getSeconds())}`;
  return template.replaceAll("{date}", date).replaceAll("{time}", time);
}

export function middleEllipsis(name: string, max = 32): string {
  if (name.length <= max) return name;
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 && name.length - dot <= 6 ? name.slice(dot) : "";
  const tail = Math.max(extension.length, Math.floor(0.4 * (max - 1)));
  const head = max - 1 - tail;
  return `${name.slice(0, head)}…${name.slice(name.length - tail)}`;
}

// A title cut for a narrow line: the trailing time of an automatic title ("… 2026-03-01 09-41-07",
// "… 9.41 AM") is kept whole and only what comes before it is cut, so titles that differ by their
// time still read apart. A title without one is cut at its end as usual (empty tail).
export function titleParts(title: string): { head: string; tail: string } {
  const time = / \d{1,2}[-.:]\d{2}(?:[-.:]\d{2})?(?: ?[AaPp][Mm])?$/.exec(title);
  if (!time || time.index === 0) return { head: title, tail: "" };
  return { head: title.slice(0, time.index), tail: title.slice(time.index) };
}

export function baseName(path: string): string {
  const last = path.split("/").pop() ?? "";
  return last === "" ? path : last;
}
