// The community's boards: the whiteboard canvases and the kanban boards they start from.
import { Compass, Layers, Map as MapIcon, Rocket, type LucideIcon } from "lucide-react";

export interface CanvasBoard {
  id: string;
  label: string;
  description: string;
  icon: LucideIcon;
  /** The two colours of its tile. */
  gradient: readonly [string, string];
  roomId: string;
  /** Shown as presence until real peers appear. */
  collaborators: readonly string[];
}

export interface KanbanCard {
  id: string;
  name: string;
  description: string;
  tag?: string;
}

export interface KanbanList {
  id: string;
  name: string;
  cards: KanbanCard[];
}

export interface KanbanBoard {
  id: string;
  name: string;
  type: string;
  gradient: readonly [string, string];
  lists: KanbanList[];
}

export const PARTICIPANT_COLORS = ["#635ee7", "#0d9488", "#ea580c", "#0284c7"] as const;

export const CANVAS_BOARDS: readonly CanvasBoard[] = [
  {
    id: "strategy",
    label: "Strategy map",
    description: "Immersive canvas for positioning, bets, and shared framing.",
    icon: Compass,
    gradient: ["#635ee7", "#a78bfa"],
    roomId: "canvas:strategy",
    collaborators: ["Mara", "Jonas"],
  },
  {
    id: "sprint",
    label: "Sprint whiteboard",
    description: "Real-time detail view for the current cycle.",
    icon: Layers,
    gradient: ["#0d9488", "#5eead4"],
    roomId: "canvas:sprint",
    collaborators: ["Priya", "Leo"],
  },
  {
    id: "architecture",
    label: "System map",
    description: "Host, shell, and fabric boxes on one shared canvas.",
    icon: MapIcon,
    gradient: ["#0284c7", "#7dd3fc"],
    roomId: "canvas:architecture",
    collaborators: ["Ines", "Tomas", "Yuki"],
  },
  {
    id: "launch",
    label: "Launch war room",
    description: "Campaign notes and live markup before go-live.",
    icon: Rocket,
    gradient: ["#ea580c", "#fdba74"],
    roomId: "canvas:launch",
    collaborators: ["Sofia", "Amir"],
  },
];

const card = (id: string, name: string, description: string, tag: string): KanbanCard => ({ id, name, description, tag });
const list = (id: string, name: string, cards: KanbanCard[] = []): KanbanList => ({ id, name, cards });

export const KANBAN_BOARDS: readonly KanbanBoard[] = [
  {
    id: "product1",
    name: "Product Development",
    type: "product",
    gradient: ["#635ee7", "#0284c7"],
    lists: [
      list("ideation", "Ideation", [
        card("prod1", "New Mobile App", "Cross-platform mobile application", "Mobile"),
        card("prod2", "API Integration", "Third-party service integration", "Backend"),
      ]),
      list("development", "Development", [card("prod3", "Dashboard Redesign", "User interface improvements", "Frontend")]),
      list("testing", "Testing"),
      list("launch", "Launch"),
    ],
  },
  {
    id: "content1",
    name: "Content Calendar",
    type: "content",
    gradient: ["#0d9488", "#84cc16"],
    lists: [
      list("planning", "Planning", [
        card("cont1", "Q2 Blog Series", "Technical deep-dive articles", "Blog"),
        card("cont2", "Product Demo Video", "Feature showcase video", "YouTube"),
      ]),
      list("writing", "Writing"),
      list("review", "Review"),
      list("published", "Published"),
    ],
  },
  {
    id: "campaign1",
    name: "Marketing Campaigns",
    type: "campaign",
    gradient: ["#ea580c", "#e11d48"],
    lists: [
      list("planning", "Planning", [card("camp1", "Spring Launch", "Product launch campaign", "Enterprise")]),
      list("design", "Design"),
      list("approval", "Approval"),
      list("execution", "Execution"),
    ],
  },
  {
    id: "forecast1",
    name: "Sales Forecast",
    type: "forecast",
    gradient: ["#0284c7", "#635ee7"],
    lists: [
      list("qualification", "Qualification", [
        card("fore1", "Enterprise Deal A", "Large enterprise opportunity", "$50k"),
        card("fore2", "Mid-Market Deal B", "Mid-market opportunity", "$25k"),
      ]),
      list("discovery", "Discovery"),
      list("proposal", "Proposal"),
      list("negotiation", "Negotiation"),
    ],
  },
];

export function findCanvasBoard(id: string | null | undefined): CanvasBoard | undefined {
  return CANVAS_BOARDS.find((board) => board.id === id);
}

export function findKanbanBoard(id: string | null | undefined): KanbanBoard | undefined {
  return KANBAN_BOARDS.find((board) => board.id === id);
}

/** A copy to move cards on: its lists and cards are copies, so the static board never changes. */
export function cloneKanbanBoard(board: KanbanBoard): KanbanBoard {
  return { ...board, lists: board.lists.map((l) => ({ ...l, cards: l.cards.map((c) => ({ ...c })) })) };
}

/** The number of cards in all of a board's columns. */
export function kanbanCardCount(board: KanbanBoard): number {
  return board.lists.reduce((sum, l) => sum + l.cards.length, 0);
}
