// The app's end-to-end scenarios, in the order one program start runs them (each may rely on what
// the ones before it did: (b) makes the member join the first community). The desktop suite
// (test/desktop/app) runs them all in the real window, the browser tests (web/e2e/app-shell.e2e.ts)
// those meant for Chromium. To add one, see test/desktop/app/README.md.
import boot from "./boot.mjs";
import join from "./join.mjs";
import channel from "./channel.mjs";
import teammate from "./teammate.mjs";
import agent from "./agent.mjs";
import brain from "./brain.mjs";
import switchCommunity from "./switch.mjs";
import notification from "./notification.mjs";
import needsYou from "./needsYou.mjs";
import presenter from "./presenter.mjs";
import bots from "./bots.mjs";
import boards from "./boards.mjs";
import sales from "./sales.mjs";
import settings from "./settings.mjs";
import pairing from "./pairing.mjs";
import desk from "./desk.mjs";
import windowStays from "./window.mjs";
import call from "./call.mjs";
import newMessage from "./newMessage.mjs";
import createChannel from "./createChannel.mjs";
import presenterBot from "./presenterBot.mjs";
import lookAlike from "./lookAlike.mjs";
import approval from "./approval.mjs";
import approvalDeny from "./approvalDeny.mjs";
import updateNotice from "./updateNotice.mjs";
import menus from "./menus.mjs";
import threads from "./threads.mjs";
import attach from "./attach.mjs";
import layout from "./layout.mjs";
import idle from "./idle.mjs";
import launch from "./launch.mjs";
import addMembers from "./addMembers.mjs";
import invite from "./invite.mjs";
import routines from "./routines.mjs";
import presenterComputer from "./presenterComputer.mjs";
import computerOff from "./computerOff.mjs";
import routinesTab from "./routinesTab.mjs";
import incomingCall from "./incomingCall.mjs";
import dataAccess from "./dataAccess.mjs";
import localAgent from "./localAgent.mjs";
import agentsTeam from "./agentsTeam.mjs";

/** @type {import("./driver.d.mts").Scenario[]} */
export const SCENARIOS = [boot, join, channel, menus, threads, attach, teammate, agent, brain, switchCommunity, notification, needsYou, presenter, bots, boards, sales, layout, settings, pairing, desk, windowStays, idle, call, newMessage, createChannel, presenterBot, lookAlike, addMembers, invite, routines, presenterComputer, computerOff, routinesTab, incomingCall, dataAccess, localAgent, agentsTeam, approval, approvalDeny, updateNotice, launch];
