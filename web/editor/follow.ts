// Media that follow the preview's main video (the separate camera and the recording's own sound): the
// main video is the clock, and a follower is moved only when it has drifted past a threshold, so that
// it is not made to seek on every frame.

export interface MediaClock {
  time: number;
  rate: number;
  paused: boolean;
}

export interface FollowStep {
  time: number | null;
  rate: number | null;
  play: boolean | null;
}

const driftLimit = 0.12;
const rateLimit = 0.001;

// What a follower must change to match the main video. `jump` is for the main video's seeks and the
// follower's own metadata: then it goes to the main time whatever the drift.
export function followStep(main: MediaClock, follower: MediaClock, jump: boolean): FollowStep {
  return {
    time: jump || Math.abs(follower.time - main.time) > driftLimit ? main.time : null,
    rate: Math.abs(follower.rate - main.rate) > rateLimit ? main.rate : null,
    play: follower.paused !== main.paused ? !main.paused : null,
  };
}

const clock = (media: HTMLMediaElement): MediaClock => ({ time: media.currentTime, rate: media.playbackRate, paused: media.paused });

// Brings one follower in step; one with no data yet is left alone, and a refused rate or play is
// ignored (the follower is only there to be seen or heard beside the main video).
export function follow(main: HTMLMediaElement, follower: HTMLMediaElement, jump: boolean) {
  if (follower.readyState < HTMLMediaElement.HAVE_METADATA) return;
  const step = followStep(clock(main), clock(follower), jump);
  if (step.time !== null) follower.currentTime = step.time;
  if (step.rate !== null) {
    try {
      follower.playbackRate = step.rate;
    } catch {
      // Keeps its last rate.
    }
  }
  if (step.play === true) follower.play().catch(() => undefined);
  if (step.play === false) follower.pause();
}
