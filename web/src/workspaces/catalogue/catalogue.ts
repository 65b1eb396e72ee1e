// The fixed contents of the catalogue pages: the builder's kinds, the forum threads, the pulse
// samples, the sample repositories, the studio's panels and the sample workflows.
import type { LucideIcon } from "lucide-react";
import { ClipboardList, FileText, Film, Globe, Image, LayoutGrid, LayoutTemplate, Mail, Receipt, Sparkles, Table } from "lucide-react";

export interface CatalogueTile {
  id: string;
  label: string;
  description: string;
  icon: LucideIcon;
}

export const BUILDER_KINDS: readonly CatalogueTile[] = Object.freeze([
  { id: "website", label: "Website", description: "Multi-page sites with navigation and shared styles.", icon: Globe },
  { id: "form", label: "Form", description: "Collect responses with validation and notifications.", icon: ClipboardList },
  { id: "page", label: "Page", description: "Single landing pages and announcements.", icon: FileText },
  { id: "table", label: "Table", description: "Structured data views and lightweight databases.", icon: Table },
  { id: "email", label: "Email", description: "Templates for campaigns and transactional mail.", icon: Mail },
  { id: "template", label: "Template", description: "Reusable layouts for channels and workflows.", icon: LayoutTemplate },
  { id: "invoice", label: "Invoice", description: "Billing documents with line items and totals.", icon: Receipt },
]);

export const STUDIO_PANELS: readonly CatalogueTile[] = Object.freeze([
  { id: "generate", label: "Generate", description: "Create images and short clips from prompts.", icon: Sparkles },
  { id: "library", label: "Library", description: "Browse assets shared across your workspace.", icon: Image },
  { id: "boards", label: "Boards", description: "Organize concepts and mood boards for campaigns.", icon: LayoutGrid },
  { id: "effects", label: "Effects", description: "Apply filters, overlays, and motion presets.", icon: Film },
]);

/** A sample row of a catalogue page: a title, the line under it and a short detail. */
export interface CatalogueSample {
  id: string;
  title: string;
  subtitle: string;
  detail: string;
}

export const FORUM_THREADS: readonly CatalogueSample[] = Object.freeze([
  { id: "f1", title: "Product feedback", subtitle: "12 threads", detail: "Feature requests from customers." },
  { id: "f2", title: "Engineering RFCs", subtitle: "5 threads", detail: "Architecture proposals." },
  { id: "f3", title: "Community announcements", subtitle: "3 threads", detail: "Release notes and events." },
]);

export const PULSE_TABS = [
  { id: "everyone", label: "Everyone", empty: "No public notes yet." },
  { id: "people", label: "People", empty: "No notes yet. Follow people to see their updates here." },
  { id: "liked", label: "Liked", empty: "No likes yet — tap the heart on a note to save it here." },
  { id: "agents", label: "Agents", empty: "No agent notes yet." },
  { id: "mine", label: "Mine", empty: "You haven't posted any notes yet." },
] as const;

export type PulseTabId = (typeof PULSE_TABS)[number]["id"];

/** The samples of the "Everyone" tab: the title starts with its author's name, the subtitle is the channel. */
export const PULSE_SAMPLES: readonly CatalogueSample[] = Object.freeze([
  { id: "p1", title: "Mira shipped the onboarding checklist", subtitle: "#product", detail: "New members now see three steps before their first post." },
  { id: "p2", title: "Tomas opened a design review", subtitle: "#design", detail: "Feedback on the settings layout is welcome until Friday." },
  { id: "p3", title: "Ostra summarised the incident", subtitle: "#incidents", detail: "The relay restart took four minutes; no messages were lost." },
  { id: "p4", title: "Priya", subtitle: "#general", detail: "Welcome to everyone who joined this week!" },
]);

export interface PulseNote {
  id: string;
  author: string;
  channel: string;
  body: string;
}

/**
 * Notes from the samples: the first word of the title is the author ("Unknown" without one), the
 * subtitle the channel, and the body the rest of the title with the detail after it (the detail
 * alone when the title is one word).
 */
export function pulseNotesFromSamples(samples: readonly CatalogueSample[]): PulseNote[] {
  return samples.map((sample) => {
    const words = sample.title.trim().split(/\s+/).filter(Boolean);
    const [author = "Unknown", ...rest] = words;
    const body = rest.length > 0 ? `${rest.join(" ")}. ${sample.detail}` : sample.detail;
    return { id: sample.id, author, channel: sample.subtitle, body };
  });
}

export const PROJECTS: readonly CatalogueSample[] = Object.freeze([
  { id: "desktop", title: "tavrin/desktop", subtitle: "main · maintainer", detail: "The desktop client: the native shell, the bridge and the embedded page." },
  { id: "relay", title: "tavrin/relay", subtitle: "main", detail: "The community relay with group kinds, logins and the information document." },
  { id: "docs", title: "mira/handbook", subtitle: "drafts · contributor", detail: "How the community works: roles, channels, agents and routines." },
  { id: "agents", title: "ostra/skills", subtitle: "next", detail: "Skills and routines the built-in agent loads on its next turn." },
]);

export interface Workflow {
  id: string;
  title: string;
  subtitle: string;
  description: string;
}

export const WORKFLOWS: readonly Workflow[] = Object.freeze([
  { id: "w1", title: "Daily standup reminder", subtitle: "YAML", description: "Posts prompt at 9am local." },
  { id: "w2", title: "Incident notify", subtitle: "YAML", description: "Pages on-call when severity ≥ P1." },
  { id: "w3", title: "Launch checklist", subtitle: "YAML", description: "Cross-posts milestones to #launch-week." },
]);

/** The channel each workflow posts to. */
export const WORKFLOW_CHANNELS: Readonly<Record<string, string>> = Object.freeze({ w1: "engineering", w2: "incidents", w3: "launch-week" });

export function workflowChannel(id: string): string {
  return WORKFLOW_CHANNELS[id] ?? "general";
}
