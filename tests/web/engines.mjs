// Opens the page's window in one of the three engines the page is tested in: chromium (Debian's
// Chromium through puppeteer), firefox (Firefox ESR through puppeteer, over WebDriver BiDi) or webkit
// (WebKitGTK through webkit-page.mjs). Gives the page, with report() for the errors it logged and the
// addresses it asked for, and close().
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { launchWebKit } from './webkit-page.mjs';

const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
const firefox = process.env.FIREFOX ?? '/usr/bin/firefox-esr';
export const kChromiumArguments = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Puppeteer hears every error the browser reports, and every address the page asks for.
async function openInPuppeteer(engine, work) {
  const browser = await puppeteer.launch(engine === 'firefox' ? {
    browser: 'firefox',
    executablePath: firefox,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
  } : {
    executablePath: chromium,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
    args: kChromiumArguments,
  });
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  // A policy that blocks something, and anything else the browser reports as an error, counts too.
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.setRequestInterception(true);
  const requests = [];
  page.on('request', (request) => {
    requests.push(request.url());
    request.continue();
  });
  // A dialog (the page asking before it is left) is answered, and counts as an error.
  page.on('dialog', (dialog) => {
    errors.push(`dialog: ${dialog.type()}`);
    dialog.accept();
  });
  page.report = async () => ({ errors, requests });
  // A second tab of the same browser, its errors unheard.
  const openTab = () => browser.newPage();
  return { page, openTab, close: () => browser.close() };
}

export async function openEngine(engine, work) {
  const opened = engine === 'webkit' ? await launchWebKit() : await openInPuppeteer(engine, work);
  await opened.page.setViewport({ width: 1100, height: 1000 });
  return opened;
}
