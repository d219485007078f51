// The preview's speech stretches for lowering the music: 72,000 level windows (60 minutes at 50 ms)
// mapped through an edit with 200 cuts and 50 speed regions, worked out in one go as the editor does
// when the duck changes. Goal: 20 ms. Run: cd web && npx vitest bench --run --dir ../bench

import { bench, describe } from "vitest";

import { duckGain, speechStretches } from "../web/editor/preview_sound";
import { keptRanges, normaliseCuts, TimeMap } from "../web/editor/time_map";

const minutes = 60;
const windowSeconds = 0.05;
const count = (minutes * 60) / windowSeconds;
// Speech in bursts: about two seconds loud, one quiet, with the odd quiet window inside a burst.
const levels = Array.from({ length: count }, (_, i) => ((i % 60 < 40 && i % 7 !== 3) ? -18 : -52));
const duration = minutes * 60;
const cuts = normaliseCuts(Array.from({ length: 200 }, (_, i) => ({ start: i * 17 + 3, end: i * 17 + 4.5 })), 0, duration);
const regions = Array.from({ length: 50 }, (_, i) => ({ start: i * 70 + 10, end: i * 70 + 25, speed: 2 }));
const map = new TimeMap(keptRanges(0, duration, cuts), regions, 1);
const stretches = speechStretches(levels, windowSeconds, -35, map);

describe(`speech stretches of ${count} levels`, () => {
  bench("speechStretches", () => {
    speechStretches(levels, windowSeconds, -35, map);
  });
  bench("duckGain, one frame", () => {
    duckGain(Math.random() * map.duration, stretches, 0.7);
  });
});
