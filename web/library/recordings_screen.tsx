// The library of finished recordings: one section, filtered by a search, sorted here, as a grid of
// cards or a list of rows; the user's projects above it.

import { useQuery } from "@tanstack/react-query";
import { AlertTriangle, FolderKanban, LayoutGrid, List, Search, Video } from "lucide-react";
import { useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Link, useSearchParams } from "react-router";

import { api } from "../data/commands";
import { ErrorPanel, RefreshError } from "../data/error_panel";
import { fileUrl } from "../data/file_url";
import { formatDateTime } from "../data/format";
import { useDebouncedValue, useHotkey } from "../data/hooks";
import { recordingsQuery } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import type { ProjectSummary, Recording, RecordingSection } from "../data/types";
import { Button } from "../ui/button";
import { EmptyState } from "../ui/empty_state";
import { Input } from "../ui/input";
import { PageHeader } from "../ui/page";
import { SegmentedControl } from "../ui/segmented_control";
import { Select } from "../ui/select";
import { Tabs, TabsList, TabsTrigger } from "../ui/tabs";
import {
  countText,
  libraryEmptyState,
  librarySections,
  librarySortOptions,
  librarySubtitle,
  readViewMode,
  recordingCardHeight,
  sectionFromParam,
  sortRecordings,
  writeViewMode,
  type LibrarySort,
  type ViewMode,
} from "./library_view";
import { RecordingCard, RecordingCardSkeleton, RecordingListHeader, RecordingListRow, RecordingRowSkeleton } from "./recording_card";
import { VirtualGrid } from "./virtual_grid";

const browserStorage = () => (typeof window !== "undefined" ? window.localStorage : undefined);

function RecordScreenButton() {
  return (
    <Button asChild variant="primary">
      <Link to="/record/screen">
        <Video aria-hidden />
        Record Screen
      </Link>
    </Button>
  );
}

function LibraryEmptyState({
  section,
  search,
  onClearSearch,
  onShowAll,
}: {
  section: RecordingSection;
  search: string;
  onClearSearch: () => void;
  onShowAll: () => void;
}) {
  const state = libraryEmptyState(section, search);
  const recordButton = <RecordScreenButton />;
  const action = {
    search: <Button onClick={onClearSearch}>Clear Search</Button>,
    favorites: <Button onClick={onShowAll}>Browse All Recordings</Button>,
    recent: (
      <>
        {recordButton}
        <Button onClick={onShowAll}>View All</Button>
      </>
    ),
    all: recordButton,
  }[state.kind];
  return (
    <EmptyState
      className="h-full"
      icon={state.kind === "search" ? <Search /> : <Video />}
      title={state.title}
      description={state.description}
      action={action}
    />
  );
}

function ProjectsStrip({ projects }: { projects: ProjectSummary[] }) {
  return (
    <section aria-label="Projects" className="mb-4">
      <h2 className="mb-2 flex items-center gap-1.5 text-[13px] font-semibold">
        <FolderKanban className="size-3.5" aria-hidden />
        Projects
      </h2>
      <div className="flex gap-2.5 overflow-x-auto pb-1">
        {projects.map((project) => {
          const thumbnail = fileUrl(project.thumbnail_path);
          return (
            <Link
              key={project.id}
              to={`/projects/${encodeURIComponent(project.id)}`}
              className="card-surface flex w-56 shrink-0 items-center gap-2.5 p-2 hover:border-border-strong"
            >
              {thumbnail ? (
                <img src={thumbnail} alt="" loading="lazy" draggable={false} className="h-10 w-16 shrink-0 rounded-md object-cover" />
              ) : (
                <span className="flex h-10 w-16 shrink-0 items-center justify-center rounded-md bg-muted text-muted-foreground">
                  <FolderKanban className="size-4" aria-hidden />
                </span>
              )}
              <span className="min-w-0 flex-1">
                <span className="block truncate text-[12.5px] font-medium">{project.title}</span>
                <span className="flex items-center gap-1 truncate text-[11px] text-muted-foreground">
                  {project.missing && (
                    <AlertTriangle className="size-3 shrink-0 text-danger" role="img" aria-label="Something it uses is missing" />
                  )}
                  {countText(project.clip_count, "clip")} · {formatDateTime(project.updated_at)}
                </span>
              </span>
            </Link>
          );
        })}
      </div>
    </section>
  );
}

export default function RecordingsScreen() {
  const [params, setParams] = useSearchParams();
  const section = sectionFromParam(params.get("section"));
  const [typed, setTyped] = useState("");
  const [sort, setSort] = useState<LibrarySort>("newest");
  const [view, setView] = useState<ViewMode>(() => readViewMode(browserStorage()));
  const searchRef = useRef<HTMLInputElement>(null);

  const search = useDebouncedValue(typed, 250).trim();
  const query = useQuery(recordingsQuery(section, search));
  const projects = useQuery({ queryKey: queryKeys.projectsRoot, queryFn: api.listProjects });

  // Between keys the last list stays on screen; a failure of the new key replaces it.
  const lastList = useRef<Recording[] | undefined>(undefined);
  if (query.data) lastList.current = query.data;
  const list = query.data ?? (query.isError ? undefined : lastList.current);
  const sorted = useMemo(() => (list ? sortRecordings(list, sort) : undefined), [list, sort]);

  const chooseSection = (next: string) => {
    setParams(next === "all" ? {} : { section: next }, { replace: true });
  };
  const chooseView = (next: string) => {
    const mode: ViewMode = next === "list" ? "list" : "grid";
    setView(mode);
    writeViewMode(browserStorage(), mode);
  };

  useHotkey("mod+f", () => searchRef.current?.focus(), { allowInInputs: true });
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape" && typed !== "") {
      event.preventDefault();
      event.stopPropagation();
      setTyped("");
    }
  };

  let content;
  if (sorted && sorted.length === 0) {
    content = (
      <LibraryEmptyState
        section={section}
        search={search}
        onClearSearch={() => setTyped("")}
        onShowAll={() => chooseSection("all")}
      />
    );
  } else if (sorted) {
    const grid = view === "grid";
    content = (
      <>
        {!grid && (
          <div className="mx-auto w-full max-w-[1280px] px-7">
            <RecordingListHeader />
          </div>
        )}
        <VirtualGrid
          label="Recordings"
          className="flex-1"
          innerClassName="mx-auto max-w-[1280px] px-7 pb-10"
          items={sorted}
          getKey={(recording) => recording.id}
          resetKey={`${section}|${sort}|${search}|${view}`}
          minItemWidth={240}
          columns={grid ? undefined : 1}
          columnGap={grid ? 16 : 0}
          rowGap={grid ? 16 : 2}
          itemHeight={grid ? recordingCardHeight : () => 64}
          renderItem={(recording) =>
            grid ? <RecordingCard recording={recording} /> : <RecordingListRow recording={recording} />
          }
        />
      </>
    );
  } else if (query.isError) {
    content = (
      <div className="mx-auto w-full max-w-[1280px] px-7">
        <ErrorPanel error={query.error} onRetry={() => void query.refetch()} />
      </div>
    );
  } else {
    content = (
      <div className="mx-auto w-full max-w-[1280px] px-7" aria-busy="true" aria-label="Loading recordings">
        {view === "grid" ? (
          <div className="grid grid-cols-[repeat(auto-fill,minmax(240px,1fr))] gap-4">
            {Array.from({ length: 8 }, (_, index) => (
              <RecordingCardSkeleton key={index} />
            ))}
          </div>
        ) : (
          Array.from({ length: 8 }, (_, index) => <RecordingRowSkeleton key={index} />)
        )}
      </div>
    );
  }

  const showProjects = section === "all" && search === "" && (projects.data?.length ?? 0) > 0;

  return (
    <div className="flex h-full flex-col">
      <div className="mx-auto w-full max-w-[1280px] shrink-0 px-7 pt-2">
        <PageHeader
          title="Recordings"
          subtitle={<span className="tabular">{librarySubtitle(list, search, query.isError)}</span>}
          actions={<RecordScreenButton />}
        />
        <div className="mb-4 flex flex-wrap items-center justify-between gap-3">
          <Tabs value={section} onValueChange={chooseSection}>
            <TabsList aria-label="Library section">
              {librarySections.map((option) => (
                <TabsTrigger key={option.value} value={option.value}>
                  {option.label}
                </TabsTrigger>
              ))}
            </TabsList>
          </Tabs>
          <div className="flex items-center gap-2">
            <div className="relative w-52">
              <Search className="pointer-events-none absolute top-1/2 left-2 size-3.5 -translate-y-1/2 text-muted-foreground" aria-hidden />
              <Input
                ref={searchRef}
                type="search"
                placeholder="Search"
                aria-label="Search recordings"
                aria-keyshortcuts="Control+F"
                className="pl-7"
                value={typed}
                onChange={(event) => setTyped(event.target.value)}
                onKeyDown={onSearchKey}
              />
            </div>
            <Select
              aria-label="Sort recordings"
              className="min-w-[112px]"
              value={sort}
              onValueChange={(value) => setSort(value as LibrarySort)}
              options={librarySortOptions}
            />
            <SegmentedControl
              aria-label="View mode"
              value={view}
              onValueChange={chooseView}
              options={[
                { value: "grid", label: <LayoutGrid aria-hidden />, "aria-label": "Grid view" },
                { value: "list", label: <List aria-hidden />, "aria-label": "List view" },
              ]}
            />
          </div>
        </div>
        {showProjects && projects.data && <ProjectsStrip projects={projects.data} />}
      </div>
      <RefreshError query={query} className="mx-7 mb-3 shrink-0" />
      <div className="flex min-h-0 flex-1 flex-col">{content}</div>
    </div>
  );
}
