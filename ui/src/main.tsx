import '@fontsource/instrument-sans/400.css';
import '@fontsource/instrument-sans/500.css';
import '@fontsource/instrument-sans/600.css';
import '@fontsource/instrument-sans/700.css';
import '@fontsource/ibm-plex-mono/400.css';
import '@fontsource/ibm-plex-mono/500.css';
import '@phosphor-icons/web/regular';
import '@phosphor-icons/web/fill';
import './stil/app.css';

import { createRoot } from 'react-dom/client';
import { fensterLesen } from './api/fensterart';
import { Fenster } from './rahmen/Fenster';
import { langeAufgabenMelden } from './rahmen/langeaufgaben';

const wurzel = document.getElementById('root');
if (!wurzel) throw new Error('Wurzelelement #root fehlt');
const art = fensterLesen(location.search);
langeAufgabenMelden();
createRoot(wurzel).render(<Fenster art={art} />);
